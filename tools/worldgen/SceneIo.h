// Writing worlds with the engine's own save operations, reading them back, and the two-part
// layout of a scene file whose parts share their textures.
#pragma once

#include <memory>
#include <string>
#include <vector>

class KVScene;
class RWCollectable;

namespace worldgen {

using Bytes = std::vector<unsigned char>;

// Where the temporary files of the file encoding go (one folder per build, so that builds running
// at the same time never share them).
void setScratchDirectory(const std::string& dir);

// The scene as a scene file (file encoding, magic number first).
Bytes fileBytes(const KVScene& scene);
// The scene in the stream encoding (the built-in world).
Bytes streamBytes(const KVScene& scene);

// Reads a scene file (part `part` of a multi-part file); null with a message on failure.
std::unique_ptr<KVScene> readFile(const std::string& path, int part, std::string& error);
// The same for a scene file image.
std::unique_ptr<KVScene> readFileBytes(const Bytes& bytes, int part, std::string& error);
std::unique_ptr<KVScene> readStreamBytes(const Bytes& bytes, std::string& error);

// A multi-part scene file: the header with the part count and the part offsets, the shared objects
// (each part refers to them by back-reference), then every part's body. shared must hold the
// objects that the parts have in common, in the order they are to be numbered.
Bytes multiPartBytes(const std::vector<const KVScene*>& parts, const std::vector<RWCollectable*>& shared,
                     std::string& error);

bool writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace worldgen
