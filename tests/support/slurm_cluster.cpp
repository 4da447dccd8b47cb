// The daemons run in the foreground as children of the test, each with a death signal, so even a
// test process that is killed takes them down with it.
#include "tests/support/slurm_cluster.h"

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

const char* const PROGRAMS[] = {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch"};
// This is the bound on each wait at startup: once for munged's socket and once for an idle node.
const int START_SECONDS = 60;

// A port on localhost that nothing listens on now, from the kernel's free ones.
int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0 from the zero initialisation, so bind asks the kernel for a free port,
    // which getsockname reads back. -1 means no port was found.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// What a command printed on its standard output, its errors dropped.
std::string outputOf(const std::string& command)
{
    std::string text;
    // Returns an empty string if popen fails; otherwise it reads until the command closes its
    // output.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

template <typename Condition>
bool waitUntil(int seconds, Condition condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is checked before the deadline, so one that already holds returns at once.
    // Otherwise it is polled every 200 ms until it holds or the time is up.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

std::string shortHostName()
{
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name always ends in a NUL even when
    // truncated.
    gethostname(name, sizeof name - 1);
    std::string host = name;
    // The name is cut at the first dot; the same short name names the node and the controller host
    // in slurm.conf.
    return host.substr(0, host.find('.'));
}

std::string tail(const std::string& path)
{
    std::string text = readTextFile(path);
    // Keeps the last 3000 bytes, so a long log does not swamp a test's message.
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

}  // namespace

std::string SlurmCluster::cannotRunHere()
{
    // slurmd starts each job as the user who submitted it, which only root can do.
    if (geteuid() != 0)
        return "slurmd must run as root to start jobs, and this test runs as user " + std::to_string(geteuid());
    // An empty string means the cluster can run here.
    return "";
}

SlurmCluster::SlurmCluster(int maxArraySize)
{
    // Every missing program is listed, and the cluster starts only when none is missing. A
    // non-empty whyNot marks the cluster as unusable.
    for (const char* program : PROGRAMS)
        if (access(program, X_OK) != 0)
            whyNot += std::string(program) + " is missing (make check installs slurm-wlm and munge). ";
    if (whyNot.empty() && !start(maxArraySize))
        whyNot += "\n" + logs();
}

bool SlurmCluster::start(int maxArraySize)
{
    // The order matters: munged must serve its socket before the slurm daemons start, since
    // slurm.conf authenticates through it.
    folder = makeTempFolder();
    // munged wants the folder of its socket open to all and its key readable by its owner alone.
    chmod(folder.c_str(), 0755);
    for (const char* sub : {"/munge", "/state", "/spool", "/log"})
        mkdir((folder + sub).c_str(), 0755);
    // The key is 1024 random bytes, each the low byte of one draw.
    std::string key(1024, '\0');
    std::random_device random;
    for (char& c : key)
        c = static_cast<char>(random());
    writeText(folder + "/munge/munge.key", key);
    // The key is made owner-only after it is written, since writeText creates it with the default
    // mode.
    chmod((folder + "/munge/munge.key").c_str(), 0400);
    std::string socket = folder + "/munge/socket";
    munged = startDaemon({"/usr/sbin/munged", "--foreground", "--force", "--key-file=" + folder + "/munge/munge.key",
                          "--socket=" + socket, "--pid-file=" + folder + "/munge/pid",
                          "--seed-file=" + folder + "/munge/seed", "--log-file=" + folder + "/log/munged.log"},
                         folder + "/log/munged.out");
    // The socket file appearing is taken as munged being ready.
    if (!waitUntil(START_SECONDS, [&] { return access(socket.c_str(), F_OK) == 0; })) {
        whyNot = "munged did not open its socket";
        return false;
    }

    // No cgroup, no accounting and no systemd: process tracking by /proc, tasks as they are.
    std::string host = shortHostName(), conf = folder + "/slurm.conf";
    std::ofstream(conf) << "ClusterName=meshviewtest\n"
                        << "SlurmctldHost=" << host << "(127.0.0.1)\n"
                        << "SlurmctldPort=" << freePort() << "\nSlurmdPort=" << freePort() << "\n"
                        << "SlurmUser=root\nSlurmdUser=root\n"
                        << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << socket << "\n"
                        << "StateSaveLocation=" << folder << "/state\nSlurmdSpoolDir=" << folder << "/spool\n"
                        << "SlurmctldPidFile=" << folder << "/slurmctld.pid\nSlurmdPidFile=" << folder
                        << "/slurmd.pid\n"
                        << "SlurmctldLogFile=" << folder << "/log/slurmctld.log\nSlurmdLogFile=" << folder
                        << "/log/slurmd.log\n"
                        << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                        << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                        << "JobCompType=jobcomp/none\nMpiDefault=none\nMailProg=/bin/true\n"
                        << "SchedulerType=sched/builtin\nSelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
                        << "MaxArraySize=" << maxArraySize << "\nReturnToService=2\n"
                        << "SlurmdParameters=config_overrides\n"
                        << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=2 RealMemory=4000 State=UNKNOWN\n"
                        << "PartitionName=batch Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    // Set in this process, so sinfo, squeue, scancel and sbatch run by the tests and their
    // children find the configuration. The destructor removes it.
    setenv("SLURM_CONF", conf.c_str(), 1);
    // -D keeps each daemon in the foreground, as a child that stopDaemon can signal and reap.
    slurmctld = startDaemon({"/usr/sbin/slurmctld", "-D", "-i", "-f", conf}, folder + "/log/slurmctld.out");
    slurmd = startDaemon({"/usr/sbin/slurmd", "-D", "-f", conf}, folder + "/log/slurmd.out");
    bool idle = waitUntil(START_SECONDS, [&] {
        // The single node must report exactly one line, idle.
        return outputOf("/usr/bin/sinfo --noheader --format=%T") == "idle\n";
    });
    if (!idle)
        whyNot = "the node did not come up idle in " + std::to_string(START_SECONDS) + " s (sinfo: " +
                 outputOf("/usr/bin/sinfo --noheader --format=%T") + ")";
    return idle;
}

pid_t SlurmCluster::startDaemon(const std::vector<std::string>& command, const std::string& logPath)
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The daemon gets SIGTERM when the test process ends. If the parent had already died
        // before prctl, that signal would never come, so the child exits instead.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nothing = open("/dev/null", O_RDONLY);
        // Input comes from /dev/null, and output and errors both go to the daemon's log file.
        dup2(nothing, 0);
        dup2(log, 1);
        dup2(log, 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so command[0] must be a full path. _exit(127) on failure
        // skips the parent's exit handlers and stdio buffers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void SlurmCluster::stopDaemon(pid_t& pid)
{
    // A pid of -1 from a failed fork, or one already stopped, is skipped.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // The daemon gets up to 20 s to end on SIGTERM, reaped as it goes, before SIGKILL and a
    // blocking wait.
    bool ended = waitUntil(20, [pid] { return waitpid(pid, nullptr, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Resetting the pid makes a second call do nothing.
    pid = -1;
}

bool SlurmCluster::waitForEmptyQueue(int seconds) const
{
    // The queue counts as empty when squeue prints no job ids.
    return waitUntil(seconds, [] { return outputOf("/usr/bin/squeue --noheader --format=%i").empty(); });
}

std::string SlurmCluster::logs() const
{
    return "slurmctld's log:\n" + tail(folder + "/log/slurmctld.log") + tail(folder + "/log/slurmctld.out") +
           "\nslurmd's log:\n" + tail(folder + "/log/slurmd.log") + tail(folder + "/log/slurmd.out") +
           "\nmunged's log:\n" + tail(folder + "/log/munged.out");
}

SlurmCluster::~SlurmCluster()
{
    // The jobs' steps live under slurmd but outlast it: they are cancelled and waited for first.
    if (slurmctld > 0 && slurmd > 0) {
        std::system("/usr/bin/scancel --full --quiet --user=root >/dev/null 2>&1");
        waitForEmptyQueue(30);
    }
    stopDaemon(slurmd);
    stopDaemon(slurmctld);
    stopDaemon(munged);
    unsetenv("SLURM_CONF");
}
