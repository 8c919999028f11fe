#include "listeningServer.h"

#include <poll.h>

#include <chrono>
#include <list>
#include <memory>
#include <system_error>
#include <utility>

namespace kovrasim {
namespace {

// Longest the acceptor sleeps in one poll: the bound on how late it sees a stop.
constexpr int kPollCapMs = 20;

}  // namespace

ListeningServer::~ListeningServer() { stop(); }

bool ListeningServer::start(const std::string& host, std::uint16_t port, OnConnection onConnection) {
    std::lock_guard control(controlMutex_);
    if (acceptor_.joinable()) {
        std::lock_guard lock(mutex_);
        lastStartError_ = "already listening";
        return false;
    }
    std::string error;
    Descriptor listener = listenTcp(host, port, error);
    std::lock_guard lock(mutex_);
    lastStartError_ = error;
    if (!listener.valid()) return false;
    host_ = host;
    port_ = localPort(listener.get());
    listener_ = std::move(listener);
    stopping_ = false;
    try {
        acceptor_ = std::thread([this, onConnection = std::move(onConnection)] { acceptLoop(onConnection); });
    } catch (const std::system_error& failure) {
        listener_.close();
        port_ = 0;
        lastStartError_ = failure.what();
        return false;
    }
    return true;
}

void ListeningServer::stop() {
    std::lock_guard control(controlMutex_);
    if (!acceptor_.joinable()) return;
    stopping_ = true;
    acceptor_.join();  // it joins every connection's thread first
    listener_.close();
    std::lock_guard lock(mutex_);
    port_ = 0;
}

std::string ListeningServer::startError() const {
    std::lock_guard lock(mutex_);
    return lastStartError_;
}

std::uint16_t ListeningServer::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::string ListeningServer::address() const {
    std::lock_guard lock(mutex_);
    return host_ + ":" + std::to_string(port_);
}

void ListeningServer::acceptLoop(const OnConnection& onConnection) {
    struct Served {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<Served> served;
    auto reapFinished = [&served] {
        for (auto it = served.begin(); it != served.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = served.erase(it);
            } else {
                ++it;
            }
        }
    };
    while (!stopping_) {
        reapFinished();
        if (!(waitReady(listener_.get(), POLLIN, kPollCapMs) & POLLIN)) continue;
        Descriptor connection = acceptConnection(listener_.get());
        if (!connection.valid()) {
            // Out of descriptors, or the peer gave up: do not spin on a listener
            // that stays readable.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollCapMs));
            continue;
        }
        ConnectionWork work = onConnection(std::move(connection));
        auto finished = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([work = std::move(work), finished]() mutable {
                work();
                // What the connection held goes on its own thread, before the
                // acceptor may reap it.
                work = nullptr;
                finished->store(true);
            });
            served.push_back({std::move(thread), std::move(finished)});
        } catch (const std::system_error&) {
            // No thread for it: the connection closes with the work that held it.
        }
    }
    for (Served& entry : served) entry.thread.join();
}

}  // namespace kovrasim
