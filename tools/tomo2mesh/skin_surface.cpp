// From the volume to the skin: the threshold, the head apart from everything else in the scan,
// its surface, smoothed and reduced.
#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkCellArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkPoints.h>
#include <vtkQuadricDecimation.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace tomo2mesh {

namespace {

// Ten passes leave the eyes and brows of a head on 2.5 mm cells about as sharp as twenty left
// them on 2 mm cells, in half the time.
const int SMOOTHING_ITERATIONS = 10;
const double SMOOTHING_PASS_BAND = 0.05;
// "About" the number asked for: a surface less than this much over it is kept as made, as the
// reduction of the last few triangles costs as much as the whole surface.
const double REDUCE_ABOVE = 1.2;
// Edge collapses on a head's skin cost a few microseconds a triangle; on a surface of many flat
// faces (a lattice of rods) the points gather hundreds of edges and the same count of triangles
// takes minutes and gigabytes. The reduction is given up past this much processor time.
const double REDUCE_SECONDS = 2.0;
const double REDUCE_SECONDS_PER_TRIANGLE = 20e-6;

}  // namespace

vtkSmartPointer<vtkPolyData> contourSkin(vtkImageData* field, double iso, vtkMatrix4x4* toPatient)
{
    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputData(field);
    contour->SetValue(0, iso);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();

    // Patient (right, anterior, superior) to the viewer: x to the left, y up, z out of the face.
    vtkNew<vtkMatrix4x4> toViewer;
    toViewer->Zero();
    toViewer->SetElement(0, 0, -1.0);
    toViewer->SetElement(1, 2, 1.0);
    toViewer->SetElement(2, 1, 1.0);
    toViewer->SetElement(3, 3, 1.0);
    vtkNew<vtkTransform> transform;
    transform->SetMatrix(toViewer);
    transform->Concatenate(toPatient);
    vtkNew<vtkTransformPolyDataFilter> turn;
    turn->SetTransform(transform);
    turn->SetInputConnection(contour->GetOutputPort());

    // The viewer draws each triangle c, b, a, so the file lists them clockwise seen from outside.
    // The contour comes counter-clockwise, unless the matrix mirrors it.
    if (transform->GetMatrix()->Determinant() < 0.0) {
        turn->Update();
        return turn->GetOutput();
    }
    vtkNew<vtkReverseSense> reverse;
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOff();
    reverse->SetInputConnection(turn->GetOutputPort());
    reverse->Update();
    return reverse->GetOutput();
}

vtkSmartPointer<vtkPolyData> smoothSkin(vtkPolyData* skin)
{
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    smooth->SetInputData(skin);
    smooth->SetNumberOfIterations(SMOOTHING_ITERATIONS);
    smooth->SetPassBand(SMOOTHING_PASS_BAND);
    smooth->BoundarySmoothingOff();
    smooth->FeatureEdgeSmoothingOff();
    smooth->NonManifoldSmoothingOn();
    smooth->NormalizeCoordinatesOn();
    smooth->Update();
    return smooth->GetOutput();
}

// Watches the process's processor time while VTK reduces, which it cannot be asked to stop
// promptly, and calls giveUp past the budget.
class ReductionWatch {
public:
    // Without a thread to watch, the reduction runs unwatched.
    ReductionWatch(double seconds, const std::function<void(double seconds)>& giveUp)
    {
        try {
            thread = std::thread([this, seconds, giveUp] {
                std::clock_t start = std::clock();
                std::unique_lock<std::mutex> lock(mutex);
                while (!done) {
                    if (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC > seconds)
                        giveUp(seconds);
                    wake.wait_for(lock, std::chrono::milliseconds(100));
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~ReductionWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

vtkSmartPointer<vtkPolyData> reduceSkin(vtkPolyData* skin, int triangles,
                                        const std::function<void(const std::string& reason)>& giveUp)
{
    vtkIdType have = skin->GetNumberOfPolys();
    if (have <= REDUCE_ABOVE * triangles)
        return skin;
    vtkNew<vtkQuadricDecimation> reduce;
    reduce->SetInputData(skin);
    reduce->SetTargetReduction(1.0 - static_cast<double>(triangles) / have);
    reduce->VolumePreservationOn();
    ReductionWatch watch(REDUCE_SECONDS + REDUCE_SECONDS_PER_TRIANGLE * have, [&](double seconds) {
        std::ostringstream reason;
        reason << "the surface of " << have << " triangles did not reduce to " << triangles << " in "
               << std::lround(seconds) << " s of processor time: not a head's skin (a lattice of flat faces?)";
        giveUp(reason.str());
    });
    reduce->Update();
    return reduce->GetOutput();
}

void surfaceOf(vtkPolyData* skin, surface::Surface& surface)
{
    surface.points.clear();
    surface.faces.clear();
    vtkPoints* points = skin->GetPoints();
    if (!points)
        return;
    // Only the points the triangles use, numbered as they come, as the filters may leave others.
    std::vector<int> index(static_cast<size_t>(points->GetNumberOfPoints()), -1);
    auto indexOf = [&](vtkIdType id) {
        if (index[id] < 0) {
            index[id] = static_cast<int>(surface.points.size());
            double p[3];
            points->GetPoint(id, p);
            surface.points.push_back({p[0], p[1], p[2]});
        }
        return index[id];
    };
    vtkCellArray* polys = skin->GetPolys();
    vtkNew<vtkIdList> corners;
    for (polys->InitTraversal(); polys->GetNextCell(corners);) {
        if (corners->GetNumberOfIds() == 3)
            surface.faces.push_back({indexOf(corners->GetId(0)), indexOf(corners->GetId(1)), indexOf(corners->GetId(2))});
    }
}

}  // namespace tomo2mesh
