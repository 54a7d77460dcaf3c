// The platform's callback information, read into our request types. Pure:
// no call reaches the platform.
#pragma once

#include "platform/cloud_files.h"
#include "platform/cloud_filter/cloud_filter_api.h"

namespace vx::platform::cf {

// True iff the platform filled a CF_CALLBACK_INFO of our layout. Anything
// else means our declarations do not fit this Windows, and no field of it
// may be trusted.
bool layout_matches(const CF_CALLBACK_INFO& info);

// The file: the volume's DOS name joined with the path from the volume root,
// its identity bytes and logical size.
CloudFileRequest decode_request(const CF_CALLBACK_INFO& info);

FetchDataParams decode_fetch_data(const CF_CALLBACK_PARAMETERS& params);
DeleteParams decode_delete(const CF_CALLBACK_PARAMETERS& params);
// The target is on the same volume as the source.
RenameParams decode_rename(const CF_CALLBACK_INFO& info, const CF_CALLBACK_PARAMETERS& params);

}  // namespace vx::platform::cf
