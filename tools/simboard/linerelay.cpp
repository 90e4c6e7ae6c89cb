/*
 * Carries bytes between two pseudo-terminals on one thread, which polls both masters and copies
 * from whichever is readable to the other. Programs reach the slave ends through symbolic links
 * that are renewed whenever a side is opened. The mutex guards both pairs; the thread drops it
 * while polling, so that unplug() and replug() can get in.
 */
#include "tools/simboard/linerelay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace simboard {
namespace {

// Bounds how long stop() waits for an idle relay thread, and how soon a replugged board side is
// polled.
constexpr int kPollMs = 50;
constexpr int kStalledWriterMs = 1000;

// The old link is removed first because symlink() fails when the name exists. That there was none
// to remove is no error.
bool relink(const std::string& link, const std::string& target, std::string& error) {
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

LineRelay::LineRelay(std::string boardLink, std::string hostLink)
    : boardLink_(std::move(boardLink)), hostLink_(std::move(hostLink)) {}

LineRelay::~LineRelay() {
    stop();
}

// Both callers hold mutex_, which is not recursive, so it must not be locked here.
bool LineRelay::plugBoardSide(std::string& error) {
    if (!board_.open(error))
        return false;
    return relink(boardLink_, board_.slaveName(), error);
}

bool LineRelay::start(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!host_.open(error) || !relink(hostLink_, host_.slaveName(), error))
            return false;
        if (!plugBoardSide(error))
            return false;
    }
    running_ = true;
    thread_ = std::thread([this] { relay(); });
    return true;
}

void LineRelay::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    // Locked only after the join: the relay thread takes the same mutex, and joining it with the
    // lock held could deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    ::unlink(boardLink_.c_str());
    ::unlink(hostLink_.c_str());
    board_.close();
    host_.close();
}

bool LineRelay::unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The link goes first, so the register cannot reopen the old line.
    ::unlink(boardLink_.c_str());
    board_.close();
    return true;
}

bool LineRelay::replug(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Already plugged in counts as success, and the open line keeps its slave name.
    if (board_.isOpen())
        return true;
    return plugBoardSide(error);
}

void LineRelay::forward(int from, int to) {
    char buffer[4096];
    ssize_t n = ::read(from, buffer, sizeof buffer);
    // The read comes before the test of the target, so that bytes sent to an unplugged board are
    // drained and dropped. Left unread, they would make every poll return at once.
    if (n <= 0 || to < 0)
        return;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
        ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n) - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The masters are non-blocking, so a full line ends up here. The wait starts anew after
        // each bit of progress, and relay() holds the mutex meanwhile, so unplug() may have to
        // wait as long.
        pollfd out{to, POLLOUT, 0};
        if (::poll(&out, 1, kStalledWriterMs) <= 0)
            return;
    }
}

void LineRelay::relay() {
    while (running_) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int board = board_.master();
        const int host = host_.master();
        pollfd fds[2] = {{host, POLLIN, 0}, {board, POLLIN, 0}};
        // The host comes first in the array so that a count of 1 leaves out an unplugged board,
        // whose descriptor is negative.
        const nfds_t count = board >= 0 ? 2 : 1;
        lock.unlock();
        int ready = ::poll(fds, count, kPollMs);
        if (ready <= 0)
            continue;
        lock.lock();
        // The board side may have been unplugged while polling.
        if (board_.master() != board)
            continue;
        if (fds[0].revents & POLLIN)
            forward(host, board);
        if (count == 2 && (fds[1].revents & POLLIN))
            forward(board, host);
        if ((fds[0].revents | (count == 2 ? fds[1].revents : 0)) & (POLLHUP | POLLERR)) {
            lock.unlock();
            // Nothing to carry until the other end is back; don't spin.
            ::usleep(kPollMs * 1000);
        }
    }
}

}  // namespace simboard
