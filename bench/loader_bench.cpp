// Loader section: on one large mesh file, the fscanf reference, readMeshFile (the reader under the
// viewer's loadMesh), readMeshFile held to one core, and the floor of reading the file and touching
// every byte; then every value of the reference and of readMeshFile is compared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "bench/bench.h"

namespace {

// 1,000,000 vertices and 2,000,000 triangles with coordinates such as -584.618946.
const int RINGS = 1000;
const int SIDES = 1000;
const double MAJOR_RADIUS = 600.0;
const double MINOR_RADIUS = 250.0;

const double MEGABYTE = 1e6;

// Named as the viewer's file, so that meshview can be started on it in the work folder.
const char LARGE_MESH_FILE[] = "dataTest.dat";

// What the loads read and keep: as in the viewer, each new mesh replaces the one before only once
// it has been read, so the two are held at once for a moment.
std::string largeMeshPath;
Mesh loadedMesh;

size_t fileSize(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
}

bool writeLargeMesh(const std::string& folder, std::string& path)
{
    path = folder + "/" + LARGE_MESH_FILE;
    std::string text = torusMeshText(RINGS, SIDES, MAJOR_RADIUS, MINOR_RADIUS);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file.flush());
}

// The least a loader that maps the file must do: look at every byte, with no copy made.
unsigned long mapAndTouch(const char* path)
{
    int descriptor = open(path, O_RDONLY);
    struct stat status {};
    fstat(descriptor, &status);
    size_t size = static_cast<size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    close(descriptor);
    const unsigned char* bytes = static_cast<const unsigned char*>(mapped);
    unsigned long sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i];
    munmap(mapped, size);
    return sum;
}

// The least any loader must do: bring every byte into memory and look at it.
unsigned long readAndTouch(const char* path)
{
    int descriptor = open(path, O_RDONLY);
    struct stat status {};
    fstat(descriptor, &status);
    size_t size = static_cast<size_t>(status.st_size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    size_t done = 0;
    ssize_t got;
    while (done < size && (got = read(descriptor, buffer.get() + done, size - done)) > 0)
        done += static_cast<size_t>(got);
    close(descriptor);
    unsigned long sum = 0;
    for (size_t i = 0; i < done; ++i)
        sum += buffer[i];
    return sum;
}

bool readLargeMesh(std::string& error)
{
    Mesh mesh;
    if (!readMeshFile(largeMeshPath.c_str(), mesh, error))
        return false;
    loadedMesh = std::move(mesh);
    return true;
}

void loadOrStop(benchmark::State& state)
{
    std::string error;
    if (!readLargeMesh(error))
        state.SkipWithError(error.c_str());
}

// Both of the loader's threads, if it starts any, then share the one core this thread may use.
void benchReadOnOneCore(benchmark::State& state)
{
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    for (auto _ : state)
        loadOrStop(state);
    sched_setaffinity(0, sizeof all, &all);
}

long statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}

// The growth of the process's peak resident memory during one readMeshFile, which counts the arrays,
// the file's pages and any copy of the text. Writing 5 to clear_refs restarts the peak.
double loadPeakMegabytes()
{
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
    long before = statusKilobytes("VmRSS:");
    std::string error;
    readLargeMesh(error);
    return (statusKilobytes("VmHWM:") - before) * 1024 / MEGABYTE;
}

template <typename Record>
long firstDifference(const Record* ours, const Record* reference, long count)
{
    for (long i = 0; i < count; ++i)
        if (std::memcmp(&ours[i], &reference[i], sizeof(Record)) != 0)
            return i;
    return -1;
}

// Compares bit for bit, so even a zero of the other sign counts as a difference.
bool sameAsReference(const Mesh& ours, const Mesh& reference, std::string& difference)
{
    if (ours.vertices.size() != reference.vertices.size() ||
        ours.triangles.size() != reference.triangles.size()) {
        difference = "the counts differ";
        return false;
    }
    long vertex = firstDifference(ours.vertices.data(), reference.vertices.data(),
                                  static_cast<long>(ours.vertices.size()));
    if (vertex >= 0) {
        difference = "vertex " + std::to_string(vertex) + " differs";
        return false;
    }
    for (long k = 1; k <= triangleCount(ours); ++k) {
        const MeshTriangle& a = ours.triangles[k];
        const MeshTriangle& b = reference.triangles[k];
        if (a.a != b.a || a.b != b.b || a.c != b.c) {
            difference = "triangle " + std::to_string(k) + " differs";
            return false;
        }
    }
    return true;
}

void registerLoaders(const std::string& path, int repetitions)
{
    auto settle = [repetitions](benchmark::internal::Benchmark* bench) {
        bench->Iterations(1)->Repetitions(repetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    settle(benchmark::RegisterBenchmark("reference", [path](benchmark::State& state) {
        for (auto _ : state) {
            Mesh mesh;
            loadMeshWithFscanf(path.c_str(), mesh);
        }
    }));
    settle(benchmark::RegisterBenchmark("readMeshFile", [](benchmark::State& state) {
        for (auto _ : state)
            loadOrStop(state);
    }));
    settle(benchmark::RegisterBenchmark("readMeshFileOneCore", benchReadOnOneCore));
    settle(benchmark::RegisterBenchmark("mappedFloor", [path](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(mapAndTouch(path.c_str()));
    }));
    settle(benchmark::RegisterBenchmark("floor", [path](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(readAndTouch(path.c_str()));
    }));
}

BenchRow speedRow(const std::string& what, double milliseconds, double megabytes)
{
    return {what, formatFixed(milliseconds, 1) + " ms, " + formatFixed(megabytes / (milliseconds / 1000), 0) + " MB/s",
            "", "", ""};
}

}  // namespace

void benchLoader(const BenchOptions& options, BenchTable& table)
{
    std::string path;
    if (mkdir(options.workFolder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "meshview_bench: cannot make %s: %s\n", options.workFolder.c_str(), std::strerror(errno));
        table.failed = true;
        return;
    }
    if (!writeLargeMesh(options.workFolder, path)) {
        std::fprintf(stderr, "meshview_bench: cannot write %s\n", path.c_str());
        table.failed = true;
        return;
    }
    largeMeshPath = path;
    double megabytes = fileSize(path) / MEGABYTE;

    double peak = loadPeakMegabytes();
    double arrays = (static_cast<double>(loadedMesh.vertices.size()) * sizeof(MeshVertex) +
                     static_cast<double>(loadedMesh.triangles.size()) * sizeof(MeshTriangle)) / MEGABYTE;

    registerLoaders(path, options.repetitions);
    auto medians = runRegisteredBenchmarks();
    double reference = medianNamed(medians, "reference");
    double ours = medianNamed(medians, "readMeshFile");
    double oneCore = medianNamed(medians, "readMeshFileOneCore");
    double floor = medianNamed(medians, "floor");
    double mappedFloor = medianNamed(medians, "mappedFloor");

    Mesh referenceMesh;
    loadMeshWithFscanf(path.c_str(), referenceMesh);
    std::string difference;
    if (!sameAsReference(loadedMesh, referenceMesh, difference)) {
        std::fprintf(stderr, "meshview_bench: readMeshFile and the fscanf reference disagree on %s: %s\n",
                     path.c_str(), difference.c_str());
        table.failed = true;
    }

    std::string title = "Loader: " + std::string(LARGE_MESH_FILE) + " of " + std::to_string(vertexCount(loadedMesh)) +
                        " vertices and " + std::to_string(triangleCount(loadedMesh)) + " triangles, " +
                        formatFixed(megabytes, 1) + " MB, read from the page cache; all values " +
                        (table.failed ? "DIFFER from the reference" : "equal to the reference's");
    std::vector<BenchRow> rows;
    rows.push_back(speedRow("fscanf reference", reference, megabytes));
    BenchRow oursRow = speedRow("readMeshFile, both cores", ours, megabytes);
    oursRow.against = "fscanf reference";
    oursRow.ratio = formatRatio(reference / ours) + " faster";
    rows.push_back(oursRow);
    BenchRow oneCoreRow = speedRow("readMeshFile, one core", oneCore, megabytes);
    oneCoreRow.against = "fscanf reference";
    oneCoreRow.ratio = formatRatio(reference / oneCore) + " faster";
    oneCoreRow.goal = goalVerdict(">= 8x", reference / oneCore >= 8);
    rows.push_back(oneCoreRow);
    rows.push_back(speedRow("floor: read the file into memory, touch every byte", floor, megabytes));
    rows.push_back(speedRow("mapped floor: map the file, touch every byte", mappedFloor, megabytes));
    for (auto [what, milliseconds] : {std::pair{"readMeshFile, both cores", ours}, std::pair{"readMeshFile, one core", oneCore}}) {
        std::string time = formatFixed(milliseconds, 1) + " ms";
        rows.push_back({what, time, "floor", formatRatio(milliseconds / floor) + " the time",
                        goalVerdict("<= 1.5x", milliseconds / floor <= 1.5)});
        rows.push_back({what, time, "mapped floor", formatRatio(milliseconds / mappedFloor) + " the time", ""});
    }
    rows.push_back({"readMeshFile peak memory", formatFixed(peak, 1) + " MB",
                    "arrays " + formatFixed(arrays, 1) + " MB + file " + formatFixed(megabytes, 1) + " MB",
                    formatRatio(peak / (arrays + megabytes)), goalVerdict("<= 1x", peak <= arrays + megabytes)});
    table.sections.emplace_back(title, rows);
}
