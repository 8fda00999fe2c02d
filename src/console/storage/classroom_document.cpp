#include "console/storage/classroom_document.h"

namespace deskmora {
namespace lp = lan_protocol;

void add_classroom_sections(lp::Object& document) {
  for (const char* name : CLASSROOM_SECTIONS) {
    lp::Value* v = document.find(name);
    if (!v) {
      document.append_unique(name, lp::Object());
    } else if (!v->is_object()) {
      *v = lp::Object();
    }
  }
}

std::optional<lp::Object> read_classroom_document(std::string_view bytes) {
  if (bytes.size() > CLASSROOM_MAX_BYTES) return std::nullopt;
  auto document = lp::read_json_object(bytes);
  if (document) add_classroom_sections(*document);
  return document;
}

}  // namespace deskmora
