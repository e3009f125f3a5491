// The status action: the status record as a document of its own.
#include "cgi/actions/actions.h"
#include "cgi/tool_answer.h"
#include "product.h"

namespace {

constexpr char status_opening[] =
    "{\"ok\":true,\"plugin\":\"" PRODUCT_NAME "\",\"version\":\"" PRODUCT_VERSION "\",";

}  // namespace

int action_status() {
  return fresh_status_respond(status_opening);
}
