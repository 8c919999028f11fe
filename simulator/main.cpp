// kovraSimulator: the instrument simulator as a program, for host developers and
// scripts. It prints "listening on HOST:PORT" once connections are accepted, so
// a script that asked for port 0 can read the port, and stops cleanly on SIGINT
// or SIGTERM.
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "commandLine.h"
#include "controlServer.h"
#include "instrumentSimulator.h"

int main(int argc, char** argv) {
    std::string program = argc > 0 ? std::string(argv[0]) : "kovraSimulator";
    if (std::size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    kovrasim::ParsedCommandLine parsed = kovrasim::parseCommandLine(arguments);
    if (parsed.action == kovrasim::ParsedCommandLine::Action::help) {
        std::cout << kovrasim::usageText(program);
        return 0;
    }
    if (parsed.action == kovrasim::ParsedCommandLine::Action::refuse) {
        std::cerr << program << ": " << parsed.error << "\n" << kovrasim::usageText(program);
        return 2;
    }

    // The stop signals are taken by sigwait below, not by a handler: blocked here,
    // before any thread starts, they stay blocked in every thread the simulator makes.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A reader that closed our standard output must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);

    int received = 0;
    if (parsed.options.controlPort) {
        kovrasim::control::ControlServer control(parsed.options.behaviour);
        if (!control.start(parsed.options.host, *parsed.options.controlPort)) {
            std::cerr << program << ": cannot listen: " << control.startError() << "\n";
            return 1;
        }
        std::cout << "control listening on " << control.address() << std::endl;
        sigwait(&stopSignals, &received);
        control.stop();
        return 0;
    }

    kovrasim::InstrumentSimulator simulator(parsed.options.behaviour);
    if (!simulator.start(parsed.options.host, parsed.options.port)) {
        std::cerr << program << ": cannot listen: " << simulator.startError() << "\n";
        return 1;
    }
    std::cout << "listening on " << simulator.address() << std::endl;

    sigwait(&stopSignals, &received);
    simulator.stop();
    return 0;
}
