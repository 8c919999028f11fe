/* A minimal host written only against the public header: connect, send a
 * command, show the last error, disconnect. */
#include <stdio.h>

#include "kovraDataStreamer.h"

static void printLine(void* context, const char* line) {
    (void)context;
    fputs(line, stdout);
}

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.1:4443";
    char reply[256];
    char text[256];
    int result;

    if (argc > 2) kovra_setLogCallback(printLine, NULL);

    result = kovra_connect(address);
    kovra_getLastError(0, text, sizeof text);
    printf("kovra_connect(\"%s\") = %d (%s)\n", address, result, text);
    if (result != 0) return 1;

    result = kovra_sendCommand("input 1\r\n", reply, sizeof reply);
    printf("kovra_sendCommand(\"input 1\") = %d, reply: %s", result, reply);

    result = kovra_sendCommand("valves 1 0 2\r\n", reply, sizeof reply);
    printf("kovra_sendCommand(\"valves 1 0 2\") = %d, reply: %s", result, reply);

    kovra_disconnect();
    printf("disconnected\n");
    return 0;
}
