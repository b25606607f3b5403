// How the double fills out-parameters: texts and bytes into a caller's
// buffer, URL parts, response header values and the proxy record.
#include <cstdlib>
#include <cstring>
#include <deque>

#include "double_state.h"

namespace zemdouble {
namespace {

// Texts a cracked part points at when it cannot point into the URL itself;
// they live as long as the module.
const char *Keep(const std::string &text) {
  static std::deque<std::string> kept;
  kept.push_back(text);
  return kept.back().c_str();
}

// One part of URL_COMPONENTSA, as the library hands it back: copied when the
// caller gave a buffer (its length counts the NUL), pointed at when it asked
// with a null pointer and a non-zero length, left alone when both are 0.
bool PutPart(const std::string &part, const char *url_text, LPSTR *pointer, DWORD *length) {
  if (*pointer != nullptr && *length != 0) {
    if (*length < part.size() + 1) {
      *length = static_cast<DWORD>(part.size() + 1);
      return false;
    }
    std::memcpy(*pointer, part.c_str(), part.size() + 1);
    *length = static_cast<DWORD>(part.size());
    return true;
  }
  if (*pointer == nullptr && *length != 0) {
    const char *found = part.empty() ? nullptr : std::strstr(url_text, part.c_str());
    *pointer = const_cast<LPSTR>(found != nullptr ? found : Keep(part));
    *length = static_cast<DWORD>(part.size());
  }
  return true;
}

INTERNET_SCHEME SchemeNumber(const std::string &scheme) {
  std::string lower;
  for (char ch : scheme) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (lower == "http") return INTERNET_SCHEME_HTTP;
  if (lower == "https") return INTERNET_SCHEME_HTTPS;
  if (lower == "ftp") return INTERNET_SCHEME_FTP;
  if (lower == "file") return INTERNET_SCHEME_FILE;
  return INTERNET_SCHEME_UNKNOWN;
}

// A plain split of scheme://user:password@host:port/path?extra, enough for a
// default answer.
bool SplitUrl(const std::string &url, CrackedUrl *out) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return false;
  out->scheme = url.substr(0, scheme_end);
  out->scheme_number = SchemeNumber(out->scheme);
  out->port = out->scheme_number == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
              : out->scheme_number == INTERNET_SCHEME_FTP ? INTERNET_DEFAULT_FTP_PORT
                                                          : INTERNET_DEFAULT_HTTP_PORT;
  size_t start = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", start);
  if (authority_end == std::string::npos) authority_end = url.size();
  std::string authority = url.substr(start, authority_end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string user_info = authority.substr(0, at);
    size_t colon = user_info.find(':');
    out->user = user_info.substr(0, colon);
    if (colon != std::string::npos) out->password = user_info.substr(colon + 1);
    authority = authority.substr(at + 1);
  }
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    out->port = static_cast<INTERNET_PORT>(std::atoi(authority.c_str() + colon + 1));
    authority = authority.substr(0, colon);
  }
  out->host = authority;
  size_t extra = url.find_first_of("?#", authority_end);
  out->path = url.substr(authority_end, (extra == std::string::npos ? url.size() : extra) - authority_end);
  if (extra != std::string::npos) out->extra = url.substr(extra);
  return true;
}

}  // namespace

BOOL PutText(const std::string &text, char *buffer, DWORD *size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (buffer == nullptr || *size < text.size() + 1) {
    *size = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return TRUE;
}

BOOL PutBytes(const std::string &bytes, void *buffer, DWORD *size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (buffer == nullptr || *size < bytes.size()) {
    *size = static_cast<DWORD>(bytes.size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  *size = static_cast<DWORD>(bytes.size());
  return TRUE;
}

BOOL CrackUrl(const char *url_text, DWORD length, URL_COMPONENTSA *components) {
  // A record of another size was built for another layout: refusing it
  // catches a caller that sets the size wrongly.
  if (url_text == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTSA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string url = length == 0 ? std::string(url_text) : std::string(url_text, length);
  CrackedUrl parts;
  if (!SplitUrl(url, &parts)) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  components->nScheme = parts.scheme_number;
  components->nPort = parts.port;
  bool ok = PutPart(parts.scheme, url_text, &components->lpszScheme, &components->dwSchemeLength);
  ok = PutPart(parts.host, url_text, &components->lpszHostName, &components->dwHostNameLength) && ok;
  ok = PutPart(parts.user, url_text, &components->lpszUserName, &components->dwUserNameLength) && ok;
  ok = PutPart(parts.password, url_text, &components->lpszPassword, &components->dwPasswordLength) && ok;
  ok = PutPart(parts.path, url_text, &components->lpszUrlPath, &components->dwUrlPathLength) && ok;
  ok = PutPart(parts.extra, url_text, &components->lpszExtraInfo, &components->dwExtraInfoLength) && ok;
  if (!ok) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

BOOL QueryInfoDefault(DWORD level, void *buffer, DWORD *size) {
  // A minimal final answer: "200 OK" without a body.
  static const char kRawCrlf[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  static const char kRaw[] = "HTTP/1.1 200 OK\0Content-Length: 0\0";
  const DWORD header = level & HTTP_QUERY_HEADER_MASK;
  std::string value;
  switch (header) {
    case HTTP_QUERY_STATUS_CODE: value = "200"; break;
    case HTTP_QUERY_STATUS_TEXT: value = "OK"; break;
    case HTTP_QUERY_VERSION: value = "HTTP/1.1"; break;
    case HTTP_QUERY_CONTENT_LENGTH: value = "0"; break;
    case HTTP_QUERY_RAW_HEADERS_CRLF: value = kRawCrlf; break;
    case HTTP_QUERY_RAW_HEADERS: value.assign(kRaw, sizeof kRaw); break;
    default:
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
  }
  if (level & HTTP_QUERY_FLAG_NUMBER) {
    DWORD number = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    return PutBytes(std::string(reinterpret_cast<const char *>(&number), sizeof number), buffer, size);
  }
  // The NUL-separated raw form ends in an empty entry; its length counts the
  // separators.
  return PutText(value, static_cast<char *>(buffer), size);
}

BOOL QueryProxy(const Answer &answer, void *buffer, DWORD *size) {
  // The record comes first, its texts packed right behind it.
  const size_t text_bytes = (answer.proxy.empty() ? 0 : answer.proxy.size() + 1) +
                            (answer.bypass.empty() ? 0 : answer.bypass.size() + 1);
  const size_t needed = sizeof(INTERNET_PROXY_INFO) + text_bytes;
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *info = static_cast<INTERNET_PROXY_INFO *>(buffer);
  char *text = reinterpret_cast<char *>(info + 1);
  info->dwAccessType = answer.access_type;
  info->lpszProxy = nullptr;
  info->lpszProxyBypass = nullptr;
  if (!answer.proxy.empty()) {
    std::memcpy(text, answer.proxy.c_str(), answer.proxy.size() + 1);
    info->lpszProxy = text;
    text += answer.proxy.size() + 1;
  }
  if (!answer.bypass.empty()) {
    std::memcpy(text, answer.bypass.c_str(), answer.bypass.size() + 1);
    info->lpszProxyBypass = text;
  }
  *size = static_cast<DWORD>(needed);
  return TRUE;
}

}  // namespace zemdouble
