#include "tools/frhost/serve/connectiongate.h"

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using frhost::serve::ConnectionGate;

// One connection's two ends: the gate gets the service's, the test reads
// the client's to see whether the gate cut it.
class SocketPair {
  public:
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_); }
    ~SocketPair() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    int service() const { return fds_[0]; }
    bool cut() const {
        char byte = 0;
        return ::recv(fds_[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

  private:
    int fds_[2] = {-1, -1};
};

TEST(ConnectionGate, NewerConnectionsTakeTheOldestReadingPlaceAndNeverAServedOne) {
    ConnectionGate gate({2, 3});
    std::vector<std::unique_ptr<SocketPair>> sockets;
    std::vector<std::unique_ptr<ConnectionGate::Ticket>> tickets;
    const auto admit = [&](const char* peer) {
        sockets.push_back(std::make_unique<SocketPair>());
        tickets.push_back(gate.admit(peer, sockets.back()->service()));
        return tickets.back() != nullptr;
    };
    ASSERT_TRUE(admit("a"));  // 0: being served
    tickets[0]->requestRead();
    ASSERT_TRUE(admit("a"));  // 1
    // Peer a is at its cap: its oldest reading connection (1) makes room.
    ASSERT_TRUE(admit("a"));  // 2
    EXPECT_FALSE(sockets[0]->cut());
    EXPECT_TRUE(sockets[1]->cut());
    EXPECT_EQ(gate.open(), 2U);
    ASSERT_TRUE(admit("b"));  // 3: all three places held
    // All are held: the busiest peer (a) gives its reading one (2), not b.
    ASSERT_TRUE(admit("c"));  // 4
    EXPECT_TRUE(sockets[2]->cut());
    EXPECT_FALSE(sockets[3]->cut());
    EXPECT_EQ(gate.open(), 3U);
    // With every place being served there is no room at all.
    tickets[3]->requestRead();
    tickets[4]->requestRead();
    EXPECT_FALSE(admit("d"));
    // A ticket given back frees its place.
    tickets[4].reset();
    EXPECT_TRUE(admit("d"));
    EXPECT_EQ(gate.open(), 3U);
}

}  // namespace
