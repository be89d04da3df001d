// The client's layout: its root, the paths beneath it, and the check that
// it is a client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace trimwell {

// Relative paths beneath the client root, written with '/'; a trailing '/'
// marks a directory.
inline constexpr std::string_view engine_library_path =
    "/system/MindPower3D_D8R.dll";
inline constexpr std::string_view scene_effect_table_path =
    "/scripts/table/sceneffectinfo.bin";
inline constexpr std::string_view effect_model_directory_path =
    "/model/effect/";
// The client's effect files, which name the models that they draw.
inline constexpr std::string_view effect_directory_path = "/effect/";

// The directory that holds the running executable. Ends without a
// separator, unless it is a root directory; nullopt when the host cannot
// tell where the executable is.
[[nodiscard]] std::optional<std::string> find_client_root(
    host::file_system& host);

// The relative path as the game finds it beneath the client root: each
// component by its own name where a file or a folder stands there, links
// followed; else as the first entry of its directory that stands and whose
// name equals it but for ASCII letter case (a client kept on a
// case-sensitive file system and played through Wine may spell a folder
// "Effect"); else as the first such entry that leads nowhere; else by its
// own name. In the host's form.
std::string find_game_path(host::file_system& host,
                           std::string_view client_root,
                           std::string_view relative_path);

// True when the client's engine library opens for reading as a file.
[[nodiscard]] bool check_client(host::file_system& host,
                                std::string_view client_root);

}  // namespace trimwell
