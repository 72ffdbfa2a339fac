#pragma once
// A seam for tests: makes chosen file operations of this library fail with a chosen errno, so the paths a
// failing disk, a full folder or a refused permission take can be tested even where the real cause cannot
// be arranged (a test run by the superuser reads and writes any file whatever its permission bits).
//
//   orvl::platform::FileFaults unreadable([](orvl::platform::FileOp op, const std::filesystem::path& p) {
//     return op == orvl::platform::FileOp::kOpenForReading && p.filename() == "db.json" ? EACCES : 0;
//   });
//   ... the code under test reads db.json and sees EACCES ...
//
// The rule holds while the FileFaults value lives, for every thread, and the one it replaced comes back
// when it goes. Without one, each operation pays one atomic load.

#include <filesystem>
#include <functional>

namespace orvl::platform {

// The operations that can be failed; the path is the one the caller named.
enum class FileOp {
  kOpenForReading,  // open_regular_file, read_file, read_owned_file
  kCreate,          // write_file_atomic and the downloads: making the temporary file beside the target
  kWrite,           // write_file_atomic and the downloads: writing the bytes (each chunk, for a download)
  kSync,            // write_file_atomic and the downloads: flushing them to the disk
  kRename,          // write_file_atomic, the downloads and rename_path: putting a file in another's place
  kMakeFolder,      // create_dirs: each folder it makes (the path is that folder)
  kRemove,          // remove_path, and remove_tree for each entry (the path is that entry)
  kCopy,            // copy_file (the path is the copy's)
  kLink,            // hard_link (the path is the new name)
};

// 0 lets the operation go ahead; anything else fails it with that errno.
using FileFaultRule = std::function<int(FileOp op, const std::filesystem::path& path)>;

class FileFaults {
 public:
  explicit FileFaults(FileFaultRule rule);
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

 private:
  FileFaultRule rule_;
  const FileFaultRule* previous_;
};

// The errno the rule in force gives `op` on `path`, 0 when none is in force or it lets the operation go.
int injected_file_fault(FileOp op, const std::filesystem::path& path);

}  // namespace orvl::platform
