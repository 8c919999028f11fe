// The socket port's operations that have a form of their own for every port.
#include "transport/socketPort.h"

#include "platform/event.h"

namespace kovra {

int SocketPort::receiveUnlessSet(int socket, char* buffer, int size, const platform::Event* cancel, bool& cancelled) {
    cancelled = cancel != nullptr && cancel->isSet();
    if (cancelled) return 0;
    return receive(socket, buffer, size);
}

}  // namespace kovra
