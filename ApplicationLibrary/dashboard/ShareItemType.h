#pragma once
// The kind of file a profile's share action hands to the share menu: the profile file
// (".bpf") or its content as a JSON file.

namespace kelvra {

enum class ShareItemType { file, json };

} // namespace kelvra
