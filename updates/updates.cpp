#include "updates/updates.h"

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/json.h"
#include "updates_config.h"

namespace corv::updates {

const char DIAGNOSTICS_ENDPOINT[] = CORV_DIAGNOSTICS_ENDPOINT_URL;

std::optional<ReleaseManifest> check_update() { return check_native_update(NATIVE_TARGET, VERSION); }

std::filesystem::path download_and_install(const ReleaseManifest& manifest,
                                           const std::filesystem::path& /*directory*/) {
  return download_native(manifest, NATIVE_TARGET, VERSION);
}

namespace {

bool header_safe(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

journal::Transport https_transport(const std::string& endpoint, const TransferLimits& limits) {
  origin(endpoint);  // refuse a bad endpoint when the transport is made
  return [endpoint, limits](const std::string& action, const Json& body, const std::string& token,
                            const journal::OneShotEvent& stop) {
    // The token travels only in its header; one that could break the
    // header apart is refused rather than sent.
    if (token.empty() || !header_safe(token)) throw ValueError(kDiagnosticsBadToken);
    if (!header_safe(action) || action.find('/') != std::string::npos) {
      throw ValueError(kDiagnosticsRejected);
    }
    HttpsRequest request;
    request.method = "POST";
    request.url = endpoint + action;
    origin(request.url);
    request.headers = {std::string("User-Agent: Corvelle/") + VERSION, "Content-Type: application/json",
                       "Authorization: Bearer " + token};
    request.body = write_json(body);
    request.maximum = 65536;
    request.limits = limits;
    // Closing the reporter must not wait out the deadline of a stalled
    // service.
    request.cancelled = [&stop] { return stop.is_set(); };
    HttpsReply reply;
    try {
      reply = https_exchange(request);
    } catch (const OsError& e) {
      throw OsError(std::string(kDiagnosticsUnavailable) + " " + e.what());
    }
    if (reply.status >= 200 && reply.status <= 299) return;
    if (reply.status == 401 || reply.status == 403) throw PermissionError(kDiagnosticsRefused);
    if (reply.status >= 500 || reply.status == 408 || reply.status == 429) {
      throw OsError(kDiagnosticsUnavailable);
    }
    // Redirects are not followed: the batch goes to the configured endpoint
    // or nowhere.
    throw ValueError(kDiagnosticsRejected);
  };
}

std::optional<journal::Transport> diagnostics_transport() {
  if (DIAGNOSTICS_ENDPOINT[0] == '\0') return std::nullopt;
  return https_transport(DIAGNOSTICS_ENDPOINT);
}

}  // namespace corv::updates
