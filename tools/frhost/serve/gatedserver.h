#pragma once

#include "tools/frhost/serve/connectiongate.h"

#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

namespace frhost::serve {

// What one connection may take of the service.
struct GateOptions {
    ConnectionLimits connections;
    // For a request's line, headers and body together, from the moment the
    // service waits for it: the library's own timeouts are per read only,
    // and a client sending a byte now and then would hold a worker for
    // ever.
    std::chrono::milliseconds requestDeadline{10000};
    // The request line and headers may take this many bytes off the socket
    // beyond the body's limit; a request reading more is cut.
    std::size_t headerBytes = 64 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
};

// How reading a body through the content reader ended.
enum class BodyRead { Whole, TooLarge, Unreadable };

// httplib's server with every accepted connection passed through a
// ConnectionGate, and read through a stream that keeps the request's
// deadline and its byte budget. A connection the gate cannot take is
// answered 503 at once and closed.
class GatedServer : public httplib::Server {
  public:
    explicit GatedServer(GateOptions options);

    // Called on the thread that serves the request, from its handler: the
    // request has been read and is being served, so its connection is not
    // cut for another.
    static void requestRead();
    // The connection is closed once this answer is written (a body was
    // left unread, and what follows it is no request).
    static void closeAfterThisRequest(httplib::Response& res);

    // The body, read through the handler's content reader, that stops at
    // the limit whether the body is chunked or not (the library limits
    // only a body with a length). A request without a length or chunks
    // has an empty body. On any failure the connection is closed after
    // the answer.
    BodyRead readBody(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader, std::string& body) const;

    // Cuts the connections still reading a request, so that stopping does
    // not wait for their deadlines.
    void cutWaiting();

    std::size_t openConnections() const { return gate_.open(); }
    // Once bound: lets the kernel hold as many connections not yet
    // accepted as it allows. The library listens with a backlog of 5, and
    // a burst of tills connecting at once beyond it lost requests without
    // an answer before the gate ever saw them.
    void deepenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

    // Workers the library's pool needs: one for each connection the gate
    // admits, and some to turn away the rest at once.
    std::size_t workersNeeded() const { return options_.connections.total + 8; }

  private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(socket_t sock, ConnectionGate::Ticket& ticket);

    const GateOptions options_;
    ConnectionGate gate_;
};

}  // namespace frhost::serve
