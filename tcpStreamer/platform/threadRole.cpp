// Which threads are the library's own workers: they must never wait on what
// the host does with its descriptors.
#include "platform/thread.h"

namespace kovra::platform {
namespace {

thread_local bool isWorker = false;

}  // namespace

void markCallingThreadAsWorker() { isWorker = true; }

bool callingThreadIsWorker() { return isWorker; }

}  // namespace kovra::platform
