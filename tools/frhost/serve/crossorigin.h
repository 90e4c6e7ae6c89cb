#pragma once

#include <string>
#include <utility>
#include <vector>

namespace frhost::serve {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Which web origins may call the service from their own pages (CORS), and
// the headers that tell the browser so. Only an origin given by the
// operator is ever named back: an Origin header is never echoed as such, so
// a page of any other site stays refused by the browser.
class CrossOriginPolicy {
  public:
    CrossOriginPolicy() = default;
    explicit CrossOriginPolicy(std::vector<std::string> origins);

    // Whether text is an origin as browsers send it: http or https, a host,
    // an optional port, nothing after. "*" and "null" (sandboxed frames and
    // local files, which any page can make) are refused; error says why.
    static bool validOrigin(const std::string& text, std::string& error);

    bool empty() const { return origins_.empty(); }
    bool allows(const std::string& origin) const;

    // For an answer to a request from origin: empty unless it is allowed.
    HeaderList answerHeaders(const std::string& origin) const;
    // For the browser's preflight (OPTIONS) from an allowed origin;
    // privateNetwork: the browser asked whether a public page may call this
    // address on the private network or the loopback.
    HeaderList preflightHeaders(const std::string& origin, bool privateNetwork) const;

  private:
    std::vector<std::string> origins_;
};

}  // namespace frhost::serve
