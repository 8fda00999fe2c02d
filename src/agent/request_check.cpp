#include "agent/request_check.h"

namespace agent {

std::optional<Reply> check_request(std::string_view method, std::string_view target, std::string_view body,
                                   const lan_protocol::HeaderList& headers, std::string_view access_key_hash,
                                   lan_protocol::ReplayGuard& guard) {
  if (body.size() > MOST_BODY_BYTES) return body_too_large();
  auto auth = lan_protocol::verify_http_auth(method, target, body, headers, access_key_hash);
  if (!auth.accepted) return refusal(401, "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน");
  if (!guard.accept(auth.nonce)) return refusal(401, "ยืนยันตัวตนไม่ผ่าน: คำขอนี้เคยได้รับแล้ว");
  return std::nullopt;
}

Reply body_too_large() { return refusal(413, "คำขอมีขนาดใหญ่เกินไป"); }

}  // namespace agent
