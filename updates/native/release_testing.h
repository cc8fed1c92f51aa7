// Test releases: a valid archive for a target and version, built from a
// file list, with hooks to break any part of it. A manifest edited so that it
// breaks a feed rule makes build_release raise that rule's ValueError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "testkit/zip_builder.h"
#include "updates/native/archive.h"
#include "updates/native/release.h"

namespace corv::updates::testing {

inline const std::string kMachO64(
    "\xCF\xFA\xED\xFE"
    "rest of a Mach-O file",
    25);

struct FilePlan {
  std::string path;  // inside the release, without "Corvelle/"
  std::string data;
  int mode = 420;
  bool deflate = false;
};

struct ReleasePlan {
  std::string target = "macos-x64";
  std::string version = "1.20.0";
  std::vector<FilePlan> files = {
      {"Corvelle.app/Contents/MacOS/Corvelle", kMachO64, 493},
      {"Corvelle.app/Contents/Resources/readme.txt", std::string(3000, 'r'), 420, true},
      {"Corvelle.app/Contents/Resources/certifi/cacert.pem", "-----BEGIN CERTIFICATE-----", 420},
  };
  std::string base = BASE;
  std::function<void(Json&)> edit_index;
  std::function<void(std::vector<testkit::ZipEntry>&)> edit_entries;
  std::function<void(std::string&)> edit_payload;
  std::function<void(Json&)> edit_manifest;
};

struct BuiltRelease {
  std::string payload;
  Json document;             // the feed document, as a server serves it
  ReleaseManifest manifest;  // the document read for its own target
};

inline testkit::ZipEntry zip_entry(std::string name, std::string data, bool utf8 = false,
                                   std::uint32_t attributes = 0100644u << 16) {
  testkit::ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.utf8 = utf8;
  e.attributes = attributes;
  return e;
}

inline Json manifest_for(const std::string& payload, const std::string& target, const std::string& version,
                         const std::string& base = BASE) {
  Json m = Json::object();
  m["app"] = "Corvelle";
  m["format"] = "kestle-standalone-v1";
  m["target"] = target;
  m["version"] = version;
  m["url"] = base + target + "/Corvelle-" + target + "-" + version + ".zip";
  m["sha256"] = sha256_hex(payload);
  m["size"] = payload.size();
  return m;
}

// A feed document that every rule accepts, for `target` at `version`.
inline Json valid_manifest(const std::string& version = "1.20.0", const std::string& target = "macos-x64") {
  Json m = manifest_for("", target, version);
  m["sha256"] = std::string(64, 'a');
  m["size"] = 1000;
  return m;
}

// The manifest that `plan`'s feed would give for `payload`, read for its
// target.
inline ReleaseManifest manifest_of(const std::string& payload, const ReleasePlan& plan = ReleasePlan{}) {
  return read_native_manifest(manifest_for(payload, plan.target, plan.version, plan.base), plan.target, plan.base);
}

inline BuiltRelease build_release(const ReleasePlan& plan) {
  Json index = Json::object();
  index["version"] = plan.version;
  index["target"] = plan.target;
  index["files"] = Json::object();
  std::vector<testkit::ZipEntry> entries;
  for (const auto& f : plan.files) {
    index["files"][f.path] = {{"sha256", sha256_hex(f.data)}, {"mode", f.mode}};
    testkit::ZipEntry e;
    e.name = "Corvelle/" + f.path;
    e.data = f.data;
    e.deflate = f.deflate;
    entries.push_back(e);
  }
  if (plan.edit_index) plan.edit_index(index);
  testkit::ZipEntry idx;
  idx.name = "Corvelle/release.json";
  idx.data = index.is_discarded() ? std::string("{") : index.dump();
  entries.push_back(idx);
  if (plan.edit_entries) plan.edit_entries(entries);
  BuiltRelease out;
  out.payload = testkit::build_zip(entries);
  if (plan.edit_payload) plan.edit_payload(out.payload);
  out.document = manifest_for(out.payload, plan.target, plan.version, plan.base);
  if (plan.edit_manifest) plan.edit_manifest(out.document);
  const Json& target = out.document["target"];
  out.manifest = read_native_manifest(out.document, target.is_string() ? target.get<std::string>() : "", plan.base);
  return out;
}

// The entries of the release `plan` makes, as it hands them to the ZIP
// builder (after its edit_entries).
inline std::vector<testkit::ZipEntry> release_entries(const ReleasePlan& plan) {
  std::vector<testkit::ZipEntry> entries;
  ReleasePlan capture = plan;
  capture.edit_entries = [&](std::vector<testkit::ZipEntry>& e) {
    if (plan.edit_entries) plan.edit_entries(e);
    entries = e;
  };
  build_release(capture);
  return entries;
}

}  // namespace corv::updates::testing
