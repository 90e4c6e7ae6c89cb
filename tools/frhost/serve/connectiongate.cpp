/*
 * Admits connections within a per-peer and a total limit, shutting down one that is still reading
 * to make room when a limit is reached. Entries stay in order of admission, and each Ticket holds
 * a list iterator to its own, which remains valid while others come and go. A cut entry leaves the
 * counts at once but stays listed until its Ticket is destroyed. One mutex guards everything; cut,
 * oldestReading and busiestPeer expect it to be held already.
 */
#include "tools/frhost/serve/connectiongate.h"

#include <sys/socket.h>

namespace frhost::serve {

std::unique_ptr<ConnectionGate::Ticket> ConnectionGate::admit(const std::string& peer, int socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With a limit of 16, a peer's 17th connection cuts that peer's own oldest reader, and other
    // peers lose nothing. If all 16 are being served, the newcomer is refused.
    if (perPeer_[peer] >= limits_.perPeer) {
        const Entries::iterator victim = oldestReading(peer);
        if (victim == entries_.end()) {
            return nullptr;
        }
        cut(victim);
    }
    if (counted_ >= limits_.total) {
        Entries::iterator victim = oldestReading(busiestPeer());
        // The busiest peer may have nothing but requests being served; an empty peer then widens
        // the search to everyone.
        if (victim == entries_.end()) {
            victim = oldestReading("");
        }
        if (victim == entries_.end()) {
            return nullptr;
        }
        cut(victim);
    }
    entries_.push_back(Entry{peer, socket});
    ++perPeer_[peer];
    ++counted_;
    return std::unique_ptr<Ticket>(new Ticket(*this, std::prev(entries_.end())));
}

void ConnectionGate::cutReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->reading && !entry->cut) {
            cut(entry);
        }
    }
}

std::size_t ConnectionGate::open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counted_;
}

ConnectionGate::Entries::iterator ConnectionGate::oldestReading(const std::string& peer) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->reading && !entry->cut && (peer.empty() || entry->peer == peer)) {
            return entry;
        }
    }
    return entries_.end();
}

std::string ConnectionGate::busiestPeer() const {
    std::string busiest;
    std::size_t most = 0;
    for (const auto& [peer, count] : perPeer_) {
        if (count > most) {
            busiest = peer;
            most = count;
        }
    }
    return busiest;
}

// The socket is only shut down here: its own thread, woken by the end of
// its stream, closes it and gives the ticket back.
void ConnectionGate::cut(Entries::iterator entry) {
    ::shutdown(entry->socket, SHUT_RDWR);
    entry->cut = true;
    if (--perPeer_[entry->peer] == 0) {
        perPeer_.erase(entry->peer);
    }
    --counted_;
}

void ConnectionGate::release(Entries::iterator entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // cut has already taken such an entry off both counts; a second decrement would make them too
    // low or wrap them.
    if (!entry->cut) {
        if (--perPeer_[entry->peer] == 0) {
            perPeer_.erase(entry->peer);
        }
        --counted_;
    }
    entries_.erase(entry);
}

void ConnectionGate::setReading(Entries::iterator entry, bool reading) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->reading = reading;
}

ConnectionGate::Ticket::~Ticket() {
    gate_.release(entry_);
}

void ConnectionGate::Ticket::requestRead() {
    gate_.setReading(entry_, false);
}

void ConnectionGate::Ticket::awaitingRequest() {
    gate_.setReading(entry_, true);
}

}  // namespace frhost::serve
