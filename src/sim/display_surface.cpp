/*
 * Shares a display's back buffer as a file of a small header and packed four-byte pixels, which
 * the presenting process maps for writing and readers map for reading. create() builds the file
 * under a temporary name and renames it into place; pixels then go in through the mapping or
 * write_rows(), and present() raises a counter in the header. presented_image() copies the pixels
 * out only once that counter is above zero, and screenshot() falls back to the desktop otherwise.
 * write_png() saves such an image.
 */
#include "sim/display_surface.h"

#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/unique_fd_posix.h"
#include "sim/desktop_duplication.h"
#include "sim/live_state.h"

namespace vorn::sim {
namespace {

// The file: this header, then the pixels, rows packed.
struct SurfaceHeader {
  std::uint32_t magic;
  std::int32_t width;
  std::int32_t height;
  std::uint32_t reserved;
  // Zero until the first present(). Raised through one process's mapping and read through
  // another's.
  std::atomic<std::uint64_t> presents;
};
constexpr std::uint32_t kMagic = 0x53525056;  // "VPRS"
// The pixels start here, past the 24 bytes the header takes. A 1920x1080 surface is 64 + 1920 *
// 1080 * 4 = 8294464 bytes.
constexpr std::size_t kHeaderBytes = 64;
static_assert(sizeof(SurfaceHeader) <= kHeaderBytes);

std::filesystem::path surface_path(std::string_view monitor) {
  return sim_root() / "presented" / std::string(monitor);
}

// Reads errno, so it has to follow the failed call directly.
std::string errno_text(const std::string& what) {
  return what + ": " + std::generic_category().message(errno);
}

// Fills a new file with `size` zero bytes by writes rather than through its mapping: written in
// large pieces, the file's pages come in large blocks, where the first touch of each page of a
// mapped hole costs a fault of its own (most of a first frame's copy, and of the unmapping).
// The blocks are allocated first, which spares the writes the delayed allocation's per-block
// bookkeeping (about half of their cost); a file system that cannot allocate ahead is written
// all the same.
bool write_zeros(int fd, std::size_t size) {
  (void)::fallocate(fd, 0, 0, static_cast<off_t>(size));
  static const std::uint8_t zeros[64 * 1024] = {};
  constexpr int kPieces = 64;
  // The pieces all point at the one zero block, so a call writes up to 64 * 64 KiB = 4 MiB. For
  // 8294464 bytes the first call asks for 4 MiB and the second for the other 4100160 in 63 pieces,
  // the last of 36928.
  iovec pieces[kPieces];
  std::size_t done = 0;
  while (done < size) {
    int count = 0;
    for (std::size_t planned = done; count < kPieces && planned < size; ++count) {
      const std::size_t piece = std::min(sizeof zeros, size - planned);
      pieces[count] = {const_cast<std::uint8_t*>(zeros), piece};
      planned += piece;
    }
    // May write less than asked; the next round plans again from `done`. A return of 0 counts as
    // failure, or the loop might not end.
    const ssize_t written = ::pwritev(fd, pieces, count, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The new surface's file until it is in place: removed when the creation fails on the way.
class UnplacedFile {
 public:
  explicit UnplacedFile(std::filesystem::path path) : path_(std::move(path)) {}
  // After placed() the temporary name is no longer this object's and may belong to another
  // creation, so it is left alone.
  ~UnplacedFile() {
    if (placed_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  UnplacedFile(const UnplacedFile&) = delete;
  UnplacedFile& operator=(const UnplacedFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void placed() { placed_ = true; }

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

}  // namespace

std::expected<std::unique_ptr<DisplaySurface>, std::string> DisplaySurface::create(
    std::string_view monitor, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return std::unexpected(std::string("empty back buffer"));
  const std::filesystem::path path = surface_path(monitor);
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // Widened before multiplying, since the product can pass the int32 range.
  const std::size_t size = kHeaderBytes + static_cast<std::size_t>(width) * height * 4;
  // A new file each time, so a reader that mapped an old one keeps a whole image.
  UnplacedFile temporary(path.string() + ".new");
  const std::string& name = temporary.path().string();
  platform::UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno_text("cannot create " + name));
  if (!write_zeros(fd.get(), size)) return std::unexpected(errno_text("cannot size " + name));
  struct stat made {};
  // The inode stays the same through the rename; the destructor uses it to recognise its own file.
  if (::fstat(fd.get(), &made) != 0) return std::unexpected(errno_text("cannot read " + name));
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (mapping == MAP_FAILED) return std::unexpected(errno_text("cannot map " + name));
  // Header and zeroed pixels are complete before the rename, so a reader that opens the final name
  // finds a valid header with 0 presents, which it takes as no image.
  new (mapping) SurfaceHeader{kMagic, width, height, 0, {0}};
  std::filesystem::rename(temporary.path(), path, ignored);
  // The mapping has no owner yet and is released by hand; `temporary` removes the file.
  if (ignored) {
    ::munmap(mapping, size);
    return std::unexpected("cannot place " + path.string() + ": " + ignored.message());
  }
  temporary.placed();
  return std::unique_ptr<DisplaySurface>(
      new DisplaySurface(path, std::move(fd), made.st_ino, mapping, size, width, height));
}

DisplaySurface::DisplaySurface(std::filesystem::path path, platform::UniqueFd file, ino_t inode,
                               void* mapping, std::size_t size, std::int32_t width,
                               std::int32_t height)
    : path_(std::move(path)),
      file_(std::move(file)),
      inode_(inode),
      mapping_(mapping),
      size_(size),
      width_(width),
      height_(height),
      pixels_(static_cast<std::uint8_t*>(mapping) + kHeaderBytes) {}

DisplaySurface::~DisplaySurface() {
  // Unless a newer swap chain on the display has put its own surface there.
  struct stat now {};
  // Our file is still open here, so its inode number cannot have passed to another file. A
  // different number means the path holds a newer surface, which stays.
  if (::stat(path_.c_str(), &now) == 0 && now.st_ino == inode_) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ::munmap(mapping_, size_);
}

bool DisplaySurface::write_rows(std::int32_t first, std::int32_t rows, const std::uint8_t* from) {
  // `rows` may be 0, which succeeds without writing.
  if (presented_ || first < 0 || rows < 0 || first + rows > height_) return false;
  std::size_t done = 0;
  const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride());
  // Row 10 of a surface 1920 wide starts at 64 + 10 * 7680 = 76864.
  const off_t at = static_cast<off_t>(kHeaderBytes) + off_t{first} * stride();
  while (done < size) {
    // The mapping is a shared one of this same file, so the bytes also show up through pixels().
    const ssize_t written =
        ::pwrite(file_.get(), from + done, size - done, at + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

void DisplaySurface::present() {
  presented_ = true;
  // The release pairs with the acquire load in presented_image(): a reader that sees the new count
  // also sees the pixels stored before it.
  static_cast<SurfaceHeader*>(mapping_)->presents.fetch_add(1, std::memory_order_release);
}

std::optional<Image> presented_image(std::string_view monitor) {
  const std::filesystem::path path = surface_path(monitor);
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  // A shorter file could not hold the header fields read below.
  if (size < static_cast<off_t>(kHeaderBytes)) return std::nullopt;
  void* mapping =
      ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd.get(), 0);
  // The mapping stays valid after its descriptor is closed.
  fd.reset();
  if (mapping == MAP_FAILED) return std::nullopt;
  const auto* header = static_cast<const SurfaceHeader*>(mapping);
  std::optional<Image> image;
  // Comes from header fields not yet checked, and is used only behind the conditions below; the
  // comparison with the file size keeps the copy within the mapping.
  const std::size_t pixels = static_cast<std::size_t>(header->width) * header->height * 4;
  if (header->magic == kMagic && header->width > 0 && header->height > 0 &&
      kHeaderBytes + pixels <= static_cast<std::size_t>(size) &&
      header->presents.load(std::memory_order_acquire) > 0) {
    image.emplace(header->width, header->height);
    std::memcpy(image->bgra.data(), static_cast<const std::uint8_t*>(mapping) + kHeaderBytes,
                pixels);
  }
  ::munmap(mapping, static_cast<std::size_t>(size));
  return image;
}

std::expected<Image, std::string> screenshot(std::string_view monitor, core::Clock& clock) {
  if (auto presented = presented_image(monitor)) return std::move(*presented);
  return current_desktop(monitor, clock);
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, const Image& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::unexpected(errno_text("cannot write " + path.string()));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Changed between setjmp and a possible longjmp, so it must be volatile to have a defined value
  // afterwards.
  volatile bool written = false;
  // A libpng error jumps back here with a nonzero value and so goes on to the cleanup. A failed
  // allocation leaves `info` null and takes the same way.
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels hold blue first, the file red first.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the pixels carry a fourth byte
    for (std::int32_t y = 0; y < image.height; ++y)
      png_write_row(png, const_cast<png_bytep>(image.row(y)));
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the file only at the close, so a failed close counts as a failed
  // write and the partial file is removed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected("cannot write " + path.string());
  }
  return {};
}

}  // namespace vorn::sim
