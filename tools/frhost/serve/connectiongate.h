#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace frhost::serve {

// How many connections the service keeps open, per peer and in all.
struct ConnectionLimits {
    std::size_t perPeer = 16;
    std::size_t total = 64;
};

// Counts the open connections per peer address and in all. A connection
// still reading its request may be cut to make room for a newer one of the
// same peer (or, when all are taken, of the peer that holds the most), so
// that clients that dribble bytes cannot keep everyone else out; one whose
// request has been read is never cut: its request may already wait for the
// register.
class ConnectionGate {
  public:
    class Ticket;

    explicit ConnectionGate(ConnectionLimits limits) : limits_(limits) {}

    // A ticket for the connection on socket from peer, or none when every
    // place is held by a connection that is being served.
    std::unique_ptr<Ticket> admit(const std::string& peer, int socket);

    // Cuts every connection still reading its request (the service stops).
    void cutReading();

    std::size_t open() const;

  private:
    struct Entry {
        std::string peer;
        int socket = -1;
        bool reading = true;
        bool cut = false;  // no longer counted: its thread has yet to notice
    };
    using Entries = std::list<Entry>;

    // The oldest connection still reading among those of peer, or of all
    // when peer is empty; entries_.end() when there is none.
    Entries::iterator oldestReading(const std::string& peer);
    std::string busiestPeer() const;
    void cut(Entries::iterator entry);
    void release(Entries::iterator entry);
    void setReading(Entries::iterator entry, bool reading);

    const ConnectionLimits limits_;
    mutable std::mutex mutex_;
    Entries entries_;                             // oldest first
    std::map<std::string, std::size_t> perPeer_;  // counted connections only
    std::size_t counted_ = 0;
};

// One admitted connection's place; given back when destroyed.
class ConnectionGate::Ticket {
  public:
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    // The request is read whole and is being served: the connection is no
    // longer cut for a newer one.
    void requestRead();
    // Waiting for, or reading, the next request.
    void awaitingRequest();

  private:
    friend class ConnectionGate;
    Ticket(ConnectionGate& gate, Entries::iterator entry) : gate_(gate), entry_(entry) {}
    ConnectionGate& gate_;
    Entries::iterator entry_;
};

}  // namespace frhost::serve
