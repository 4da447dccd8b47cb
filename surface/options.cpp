// The options every program that writes a surface takes.
#include "surface/options.h"

#include "surface/mesh_formats.h"

namespace surface {

namespace {

const char AXIS_EXPECTED[] = "an axis: +x, -x, +y, -y, +z or -z (the + may be left out)";

// The lambda captures axis and given by reference, so the options struct must outlive the table;
// given holds whether parseAxis accepted the value, so a rejected value leaves it false.
cli::Option axisOption(const std::string& name, Axis& axis, bool& given)
{
    return {name, 0, "AXIS", AXIS_EXPECTED,
            [&axis, &given](const std::string& value) { return given = parseAxis(value, axis); }, ""};
}

}  // namespace

const char LIST_INPUTS_HELP[] =
    "  --list-inputs FILE\n"
    "                write the name of every file the read opened to FILE, each followed by a\n"
    "                zero byte (meshview keeps its pictures off them); written as OUTPUT is,\n"
    "                before it, and never over one of them\n";

std::vector<cli::Option> uprightOptions(UprightOptions& options)
{
    return {axisOption("up", options.up, options.hasUp), axisOption("face", options.face, options.hasFace)};
}

std::vector<cli::Option> surfaceOptions(SurfaceOptions& options)
{
    std::vector<cli::Option> table = {cli::flag("quiet", 'q', options.quiet), cli::flag("keep", 0, options.keep),
                                      cli::flag("fit", 0, options.fit),
                                      cli::wholeNumber("decimals", "N", 0, MAX_DECIMALS, options.decimals)};
    // SurfaceOptions derives from UprightOptions, so the --up and --face entries write into this
    // same object.
    for (cli::Option& option : uprightOptions(options))
        table.push_back(option);
    // The value is assigned before the test, so an empty name leaves inputList empty and is
    // rejected.
    table.push_back({"list-inputs", 0, "FILE", "a file name",
                     [&options](const std::string& value) { return !(options.inputList = value).empty(); }, ""});
    return table;
}

int checkAxes(const cli::Program& program, UprightOptions& options)
{
    // This runs before the comparison so that a face taken from --up is checked too.
    if (!options.hasFace)
        options.face = defaultFace(options.up);
    // Only the index is compared, so +y with -y is refused as one axis.
    if (options.up.index == options.face.index)
        return cli::usageError(program, "--up and --face expect two different axes, found " +
                                            axisName(options.up) + " and " + axisName(options.face));
    // -1 tells the caller to carry on.
    return -1;
}

int checkSurfaceOptions(const cli::Program& program, SurfaceOptions& options)
{
    // Tested before checkAxes, so when both errors hold only this one is reported.
    if (options.keep && options.fit)
        return cli::usageError(program, "--keep and --fit ask for opposite things: give one of them");
    return checkAxes(program, options);
}

bool placedInView(const SurfaceOptions& options, const std::string& output)
{
    // Either flag decides outright: --fit gives true and --keep gives false.
    if (options.keep || options.fit)
        return options.fit;
    return meshFormatFor(output) == MeshFormat::VIEWER;
}

std::string summaryName(const std::string& input, const std::string& output)
{
    return output == "-" ? input : output;
}

}  // namespace surface
