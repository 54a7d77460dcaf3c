// The HTTP surface of the service, one group of routes per file.
#pragma once

#include <optional>
#include <string>

#include "outcome.h"
#include "router.h"
#include "service.h"

namespace vx::devserver {

// "/api/v1/device/..." and "/api/v1/auth/refresh".
void add_device_routes(Router& router, Service& service);
// "/api/v1/sync/..." (bearer token required).
void add_sync_routes(Router& router, Service& service);
// Pre-signed "/storage/uploads/{id}" (PUT) and "/storage/blobs/{id}" (GET).
void add_storage_routes(Router& router, Service& service);
// "/admin/..." for tests and demos; the file calls are added by the second.
void add_admin_routes(Router& router, Service& service);
void add_file_admin_routes(Router& router, Service& service);
// "/device": the page where a person approves or denies a user code.
void add_verification_page(Router& router, Service& service);

// The body as a JSON object, refused unless the request declares
// Content-Type application/json and the body passes parse_json_object.
Outcome<json> json_request(const Call& call);

}  // namespace vx::devserver
