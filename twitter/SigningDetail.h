#pragma once
// Inside twitter/ only: the pieces of a signed request, with nonce and timestamp passed in so that the
// published signing examples can be fed through the same code the program uses.
#include <memory>
#include <string>
#include <vector>

class MyCURL;

namespace OAuthUtil {
namespace detail {

// The OAuth parameters in their fixed (already sorted) order: leading&, consumer key, nonce, method,
// timestamp, `tokenParameters` (e.g. "&oauth_token=..."), version, &trailing.
std::string OAuthParameterString(const std::string& leading, const std::string& nonce,
                                 const std::string& timestamp, const std::string& tokenParameters,
                                 const std::string& trailing);

// The parameter string of a request signed with the access token.
std::string BuildParameterString(const std::string& leading, const std::string& nonce,
                                 const std::string& timestamp, const std::string& trailing);

// url?P&oauth_signature=<signature value>
std::string SignedURL(const std::string& method, const std::string& url, const std::string& parameters,
                      const std::string& tokenSecret);

// A MyCURL for a signed query request: verbose, URL, method, the two header lines. Not performed.
std::shared_ptr<MyCURL> SignedRequest(const std::string& method, const std::string& url,
                                      const std::string& parameters, const std::string& tokenSecret);

// GetTwitterCURL with a given nonce and timestamp.
std::shared_ptr<MyCURL> GetTwitterCURL(const std::string& method, const std::string& url,
                                       const std::string& leadingParameters,
                                       const std::string& trailingParameters, const std::string& nonce,
                                       const std::string& timestamp);

// The OAuth Echo authorisation header line for the credentials check, signed with the access token.
std::string EchoAuthorizationLine(const std::string& nonce, const std::string& timestamp);

// The picture upload's header list: an empty line, the authorisation line, the service-provider line.
std::vector<std::string> UploadHeaderLines(const std::string& nonce, const std::string& timestamp);

}  // namespace detail
}  // namespace OAuthUtil
