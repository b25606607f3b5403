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
bool PutPart(const std::string &part, const char *pszUrl, LPSTR *ppsz, DWORD *pcch) {
  if (*ppsz != nullptr && *pcch != 0) {
    if (*pcch < part.size() + 1) {
      *pcch = static_cast<DWORD>(part.size() + 1);
      return false;
    }
    std::memcpy(*ppsz, part.c_str(), part.size() + 1);
    *pcch = static_cast<DWORD>(part.size());
    return true;
  }
  if (*ppsz == nullptr && *pcch != 0) {
    const char *pszAt = part.empty() ? nullptr : std::strstr(pszUrl, part.c_str());
    *ppsz = const_cast<LPSTR>(pszAt != nullptr ? pszAt : Keep(part));
    *pcch = static_cast<DWORD>(part.size());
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
bool SplitUrl(const std::string &url, CrackedUrl *pOut) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  pOut->scheme = url.substr(0, schemeEnd);
  pOut->nScheme = SchemeNumber(pOut->scheme);
  pOut->nPort = pOut->nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                : pOut->nScheme == INTERNET_SCHEME_FTP ? INTERNET_DEFAULT_FTP_PORT
                                                       : INTERNET_DEFAULT_HTTP_PORT;
  size_t start = schemeEnd + 3;
  size_t authorityEnd = url.find_first_of("/?#", start);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  std::string authority = url.substr(start, authorityEnd - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    pOut->user = userInfo.substr(0, colon);
    if (colon != std::string::npos) pOut->password = userInfo.substr(colon + 1);
    authority = authority.substr(at + 1);
  }
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    pOut->nPort = static_cast<INTERNET_PORT>(std::atoi(authority.c_str() + colon + 1));
    authority = authority.substr(0, colon);
  }
  pOut->host = authority;
  size_t extra = url.find_first_of("?#", authorityEnd);
  pOut->path = url.substr(authorityEnd, (extra == std::string::npos ? url.size() : extra) - authorityEnd);
  if (extra != std::string::npos) pOut->extra = url.substr(extra);
  return true;
}

}  // namespace

BOOL PutText(const std::string &text, char *pszBuffer, DWORD *pcb) {
  if (pcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pszBuffer == nullptr || *pcb < text.size() + 1) {
    *pcb = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pszBuffer, text.c_str(), text.size() + 1);
  *pcb = static_cast<DWORD>(text.size());
  return TRUE;
}

BOOL PutBytes(const std::string &bytes, void *pvBuffer, DWORD *pcb) {
  if (pcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pvBuffer == nullptr || *pcb < bytes.size()) {
    *pcb = static_cast<DWORD>(bytes.size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pvBuffer, bytes.data(), bytes.size());
  *pcb = static_cast<DWORD>(bytes.size());
  return TRUE;
}

BOOL CrackUrl(const char *pszUrl, DWORD cchUrl, URL_COMPONENTSA *pParts) {
  // A record of another size was built for another layout: refusing it
  // catches a caller that sets the size wrongly.
  if (pszUrl == nullptr || pParts == nullptr || pParts->dwStructSize != sizeof(URL_COMPONENTSA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string url = cchUrl == 0 ? std::string(pszUrl) : std::string(pszUrl, cchUrl);
  CrackedUrl parts;
  if (!SplitUrl(url, &parts)) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  pParts->nScheme = parts.nScheme;
  pParts->nPort = parts.nPort;
  bool ok = PutPart(parts.scheme, pszUrl, &pParts->lpszScheme, &pParts->dwSchemeLength);
  ok = PutPart(parts.host, pszUrl, &pParts->lpszHostName, &pParts->dwHostNameLength) && ok;
  ok = PutPart(parts.user, pszUrl, &pParts->lpszUserName, &pParts->dwUserNameLength) && ok;
  ok = PutPart(parts.password, pszUrl, &pParts->lpszPassword, &pParts->dwPasswordLength) && ok;
  ok = PutPart(parts.path, pszUrl, &pParts->lpszUrlPath, &pParts->dwUrlPathLength) && ok;
  ok = PutPart(parts.extra, pszUrl, &pParts->lpszExtraInfo, &pParts->dwExtraInfoLength) && ok;
  if (!ok) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

BOOL QueryInfoDefault(DWORD dwLevel, void *pvBuffer, DWORD *pcb) {
  // A minimal final answer: "200 OK" without a body.
  static const char kRawCrlf[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  static const char kRaw[] = "HTTP/1.1 200 OK\0Content-Length: 0\0";
  const DWORD dwHeader = dwLevel & HTTP_QUERY_HEADER_MASK;
  std::string value;
  switch (dwHeader) {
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
  if (dwLevel & HTTP_QUERY_FLAG_NUMBER) {
    DWORD dwNumber = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    return PutBytes(std::string(reinterpret_cast<const char *>(&dwNumber), sizeof dwNumber), pvBuffer, pcb);
  }
  // The NUL-separated raw form ends in an empty entry; its length counts the
  // separators.
  return PutText(value, static_cast<char *>(pvBuffer), pcb);
}

BOOL QueryProxy(const Answer &answer, void *pvBuffer, DWORD *pcb) {
  // The record comes first, its texts packed right behind it.
  const size_t cbText = (answer.proxy.empty() ? 0 : answer.proxy.size() + 1) +
                        (answer.bypass.empty() ? 0 : answer.bypass.size() + 1);
  const size_t cbNeeded = sizeof(INTERNET_PROXY_INFO) + cbText;
  if (pcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pvBuffer == nullptr || *pcb < cbNeeded) {
    *pcb = static_cast<DWORD>(cbNeeded);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *pInfo = static_cast<INTERNET_PROXY_INFO *>(pvBuffer);
  char *pszText = reinterpret_cast<char *>(pInfo + 1);
  pInfo->dwAccessType = answer.accessType;
  pInfo->lpszProxy = nullptr;
  pInfo->lpszProxyBypass = nullptr;
  if (!answer.proxy.empty()) {
    std::memcpy(pszText, answer.proxy.c_str(), answer.proxy.size() + 1);
    pInfo->lpszProxy = pszText;
    pszText += answer.proxy.size() + 1;
  }
  if (!answer.bypass.empty()) {
    std::memcpy(pszText, answer.bypass.c_str(), answer.bypass.size() + 1);
    pInfo->lpszProxyBypass = pszText;
  }
  *pcb = static_cast<DWORD>(cbNeeded);
  return TRUE;
}

}  // namespace zemdouble
