// A Slurm cluster of one machine for the tests that submit jobs: munged, slurmctld and slurmd from
// Debian's packages, started as plain processes (no systemd, no cgroups) with a munge key and a
// slurm.conf generated in a temporary folder, talking over localhost on ports nobody else holds.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class SlurmCluster {
public:
    // Starts the three daemons and waits for the node to take jobs; SLURM_CONF is set for the
    // process, so sbatch, squeue and the jobs find this cluster. maxArraySize as slurm.conf has it.
    explicit SlurmCluster(int maxArraySize = 1001);
    // Cancels what is left in the queue, stops the daemons and waits for them: nothing is left
    // running, whether the test passed or not.
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // Empty when the cluster takes jobs; else why it does not, with the daemons' logs.
    const std::string& failure() const { return whyNot; }
    // Why this machine cannot run a Slurm daemon at all, or empty.
    static std::string cannotRunHere();
    // Waits until no job is queued or running; false after the seconds.
    bool waitForEmptyQueue(int seconds) const;
    // The controller's and the node's logs, for a failure message.
    std::string logs() const;

private:
    bool start(int maxArraySize);
    pid_t startDaemon(const std::vector<std::string>& command, const std::string& logPath);
    void stopDaemon(pid_t& pid);

    std::string folder, whyNot;
    pid_t munged = -1, slurmctld = -1, slurmd = -1;
};
