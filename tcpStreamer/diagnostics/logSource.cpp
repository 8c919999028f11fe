/*
 * Pairs a per-thread pointer to a label with one process-wide switch; nested scopes each restore
 * the pointer they replaced.
 */
#include "diagnostics/logSource.h"

namespace kovra::logsource {
namespace {

std::atomic<bool> sourcesShown{false};
thread_local const std::atomic<const char*>* threadLabel = nullptr;

}  // namespace

Scope::Scope(const std::atomic<const char*>* label) : previous_(threadLabel) { threadLabel = label; }

Scope::~Scope() { threadLabel = previous_; }

void showSources(bool shown) { sourcesShown.store(shown); }

const char* current() {
    if (threadLabel == nullptr || !sourcesShown.load()) return nullptr;
    // Loaded on each call, so a label changed mid-scope is picked up.
    return threadLabel->load();
}

}  // namespace kovra::logsource
