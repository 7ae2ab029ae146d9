#pragma once
// The kind of file a profile's save action writes: the profile file (".bpf") or its content
// as JSON.

namespace kelvra {

enum class ExportItemType { file, json };

} // namespace kelvra
