#include "spectrum/transformWorkspace.h"

#include <algorithm>

#include "platform/lock.h"
#include "platform/lockHold.h"

namespace kovra::spectrum {

namespace {

// Workspaces kept for the next calls: as many as have been in use at once, up
// to a few, and only those of the usual sizes. A workspace holds about 50
// bytes per point of N with its plans (3 MiB for 2 x 32,768 values zero-filled
// twice), so one of the largest transforms (N = 2^20, 50 MiB) is freed after
// its call rather than kept for the life of the process.
constexpr std::size_t mostIdleWorkspaces = 4;
constexpr std::size_t largestKeptPoints = std::size_t{1} << 18;

std::size_t largestTransform(const Workspace& workspace) {
    return std::max(workspace.signal.capacity(), workspace.transform.capacity());
}

class WorkspacePool {
public:
    // Room for every idle workspace from the start, so that giving one back
    // never allocates.
    WorkspacePool() { idle_.reserve(mostIdleWorkspaces); }

    std::unique_ptr<Workspace> take() {
        platform::ExclusiveHold hold(lock_);
        if (idle_.empty()) return nullptr;
        std::unique_ptr<Workspace> workspace = std::move(idle_.back());
        idle_.pop_back();
        return workspace;
    }

    void give(std::unique_ptr<Workspace> workspace) {
        if (largestTransform(*workspace) > largestKeptPoints) return;
        platform::ExclusiveHold hold(lock_);
        if (idle_.size() < mostIdleWorkspaces) idle_.push_back(std::move(workspace));
    }

private:
    platform::Lock lock_;
    std::vector<std::unique_ptr<Workspace>> idle_ GUARDED_BY(lock_);
};

// Never destroyed: a host thread may still finish a spectrum while the
// process exits.
WorkspacePool& pool() {
    static WorkspacePool* const instance = new WorkspacePool;
    return *instance;
}

}  // namespace

BorrowedWorkspace::BorrowedWorkspace() : workspace_(pool().take()) {
    if (!workspace_) workspace_ = std::make_unique<Workspace>();
}

BorrowedWorkspace::~BorrowedWorkspace() { pool().give(std::move(workspace_)); }

}  // namespace kovra::spectrum
