// Cloud Files over a Cloud Filter function table: the connection of a sync
// root with its callback table, the answers sent through CfExecute, and a
// disconnect that returns only once no callback is running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cloud_files.h"
#include "platform/cloud_filter/cloud_filter_table.h"

namespace vx::platform::cf {

// The system's description of an HRESULT (FormatMessage on Windows).
using ErrorText = std::function<std::string(std::uint32_t code)>;

// REQUIRES: every function of `table` is set; `table` stays valid.
std::shared_ptr<CloudFiles> make_cloud_filter_connection(const CloudFilterTable& table,
                                                         ErrorText describe);

}  // namespace vx::platform::cf
