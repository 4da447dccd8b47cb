// A VTK reader run with its errors caught rather than printed.
#include "tools/tomo2mesh/reader_errors.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

namespace tomo2mesh {

namespace {

// Keeps the first error a VTK object reports, rather than letting VTK print it.
struct ErrorWatch {
    vtkNew<vtkCallbackCommand> command;
    std::string reason;

    explicit ErrorWatch(vtkObject* object)
    {
        command->SetClientData(&reason);
        command->SetCallback([](vtkObject*, unsigned long, void* clientData, void* callData) {
            auto* kept = static_cast<std::string*>(clientData);
            if (kept->empty() && callData)
                *kept = static_cast<const char*>(callData);
        });
        object->AddObserver(vtkCommand::ErrorEvent, command);
    }

    // VTK's text opens with the source line and the object's address; the last line's tail says
    // what went wrong.
    std::string what() const
    {
        std::string text = reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        size_t line = text.find_last_of('\n');
        text = line == std::string::npos ? text : text.substr(line + 1);
        size_t tail = text.find("): ");
        return tail == std::string::npos ? text : text.substr(tail + 3);
    }
};

}  // namespace

bool updateReader(vtkImageReader2* reader, const std::string& path, std::string& error, int components)
{
    ErrorWatch watch(reader);
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    if (!watch.reason.empty() || reader->GetErrorCode() != 0 || !image->GetPointData()->GetScalars()) {
        std::string why = watch.reason.empty() ? "the data cannot be read" : watch.what();
        error = path + ": cannot read: " + why;
        return false;
    }
    if (image->GetNumberOfScalarComponents() != components) {
        error = path + ": holds " + std::to_string(image->GetNumberOfScalarComponents()) +
                " values per voxel (colour or vectors); expected a grey-level scan";
        return false;
    }
    return true;
}

}  // namespace tomo2mesh
