/*
 * Drives export_epub into failures the operating system can cause, and checks two things each
 * time: the error text it returns and what is left in the target's folder afterwards. Simple cases
 * call export_epub directly on paths that cannot be opened or written. Harder cases change process
 * limits, or run the export in a forked child so that a memory cap or a SIGKILL hits only the
 * child, or watch the folder with inotify to time the kill. small_book and large_book build the
 * inputs, names_in lists what a folder holds, and read_zip with entries_of checks that a written
 * file is a whole archive.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "framework/test_home.hpp"
#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"

namespace tw::testing {
namespace {

// A book with one front page, one chapter and no back matter, written to path; the entry count
// checked after a successful export rests on this exact shape.
ExportArgs small_book(std::string path) {
    return ExportArgs{"Book",
                      "Author",
                      {{page("Front", "<p>f</p>")}, {page("Chapter", "<p>c</p>")}, {}},
                      std::move(path),
                      export_settings()};
}

// One path the export cannot create: a label for the trace, the target, and the exact error text
// export_epub must return for it.
struct SystemFailure {
    const char* what;
    std::string path;
    std::string error;
};

TEST(EpubExportFailure, ReportsTheSystemsTextWhenTheFileCannotBeCreated) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "pipe.epub";
    // A named pipe with no reader on the other end; the test stops here if it cannot be made,
    // since the third case would then test nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SystemFailure cases[] = {
        {"missing folder", dir.file("missing/book.epub"), "No such file or directory (os error 2)"},
        {"a folder", dir.path().string(), "Is a directory (os error 21)"},
        // Waiting for a reader would hold the calling thread forever.
        {"a pipe nobody reads", fifo.string(), "No such device or address (os error 6)"},
    };
    for (const SystemFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // export_epub answers an empty optional on success and the error text otherwise, so an
        // unexpected success shows as a mismatch against the expected text.
        EXPECT_EQ(export_epub(small_book(c.path)), c.error);
    }
    // The export must not create missing parent folders on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(EpubExportFailure, RefusesAPathWithANulByteInsteadOfWritingAShorterOne) {
    TempDir dir;
    std::string path = dir.file("book.epub");
    // The string now holds a NUL after the .epub name; a C call given this path would see only the
    // part before it, so the export must refuse the whole string rather than write book.epub.
    path.push_back('\0');
    path += ".txt";
    EXPECT_EQ(export_epub(small_book(path)), "file name contained an unexpected NUL byte");
    // Nothing may appear in the folder, not even a partial or temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EpubExportFailure, ReportsAFullDiskAsAWriteError) {
    // /dev/full can be opened for writing but fails every write with ENOSPC, so this error comes
    // from the write step rather than from creating the file.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(export_epub(small_book("/dev/full")),
              "error writing to file: No space left on device (os error 28)");
}

// File names directly inside folder, sorted, so comparisons ignore directory order and also catch
// temporary files left beside the target.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EpubExportFailure, ReplacesAnExistingFileKeepingItsPermissionBits) {
    TempDir dir;
    const std::string path = dir.file("book.epub");
    // A 1 MiB old file, far larger than small_book's archive, so any old bytes left after the new
    // data would show in the size and in read_zip's trailing check.
    write_file(path, std::string(1 << 20, 'x'));
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_EQ(export_epub(small_book(path)), std::nullopt);
    const std::string bytes = read_file(path);
    EXPECT_LT(bytes.size(), 1u << 20);
    // The local file header signature: the file starts with the new archive, not with the old x
    // bytes.
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(read_zip(bytes).entries.size(), 9u); // read_zip also insists nothing trails the end
    // The replaced file keeps the old file's mode, 0640, instead of getting a default one.
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"book.epub"});
}

// Replacing through a rename would let an export overwrite a file its user may not write.
TEST(EpubExportFailure, RefusesAFileTheUserMayNotOpenForWriting) {
    // The folder is made nobody's own, so only opening the targets can fail: one target is
    // nobody's but read-only, and the other is root's and not writable by others.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to export as the user nobody and hand it another user's file";
    TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNogroup), 0);
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string read_only = dir.file("read-only.epub"), roots = dir.file("roots.epub");
    write_file(read_only, "the writer's locked book");
    ASSERT_EQ(::chown(read_only.c_str(), kNobody, kNogroup), 0);
    std::filesystem::permissions(read_only, std::filesystem::perms(0444));
    write_file(roots, "root's book");
    std::filesystem::permissions(roots, std::filesystem::perms(0644));

    // as_nobody runs the lambda and its string comes back as errors; value_or marks a success as
    // "written" so that it shows in the comparison.
    const std::string errors = as_nobody([&] {
        std::string out;
        for (const std::string& path : {read_only, roots})
            out += export_epub(small_book(path)).value_or("written") + "\n";
        return out;
    });
    EXPECT_EQ(errors, "Permission denied (os error 13)\nPermission denied (os error 13)\n");
    // Both files keep their bytes and no extra file appears, so neither target was swapped for a
    // new file.
    EXPECT_EQ(read_file(read_only), "the writer's locked book");
    EXPECT_EQ(read_file(roots), "root's book");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"read-only.epub", "roots.epub"}));
}

TEST(EpubExportFailure, AFailedWriteLeavesTheOldFileAndNothingBesideIt) {
    TempDir dir;
    const std::string path = dir.file("keep.epub");
    write_file(path, "the previous book");

    // Files may grow to 1 KiB only, so writing the book fails part-way.
    rlimit saved{};
    // The current limits are saved first so that both the file size limit and the signal handler
    // can be put back.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with the
    // signal ignored, the write fails with EFBIG instead, and the export must report that.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = export_epub(small_book(path));
    // Restored straight after the call, so the rest of the test and later tests in this process
    // can write files of any size again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, "error writing to file: File too large (os error 27)");
    // The old content survives the failed write, and no partial file is left beside it.
    EXPECT_EQ(read_file(path), "the previous book");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.epub"});
}

// Bytes of virtual address space the process holds, read from the VmSize line of /proc/self/status
// (given in kilobytes); answers 0 when the file or the line is missing.
std::size_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kilobytes = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kilobytes;
            break;
        }
        // Otherwise the rest of the line is skipped, up to 4096 characters, so the next read lands
        // on the next key.
        status.ignore(1 << 12, '\n');
    }
    return kilobytes * 1024;
}

// The only failure the world can cause before the file step is running out of memory: the child
// gets room for the page documents but not for the compressed archive.
TEST(EpubExportFailure, AFailureWhileAssemblingLeavesAnExistingFileUntouched) {
    TempDir dir;
    const std::string path = dir.file("keep.epub");
    write_file(path, "the previous book");

    // 16 MiB of content for the one front page, sized together with the memory cap below.
    constexpr std::size_t page_size = 16u << 20;
    std::string noise(page_size, '\0');
    std::uint32_t seed = 12345;
    for (char& c : noise) {
        // A 32-bit linear congruential step that wraps mod 2^32; the top bits (seed >> 23) become
        // each byte, so the page is noise that Deflate can hardly shrink.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    ExportArgs args = small_book(path);
    args.structure.body.front().content = std::move(noise);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The memory cap is set in a child so that it never limits the test process itself; the result
    // comes back as text over the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::string report;
        try {
            // Cap = what the child already maps + 16 MiB for the page text + 4 MiB headroom; for
            // example, 200 MiB in use gives a 220 MiB cap.
            const rlim_t limit = address_space_in_use() + page_size + (4u << 20);
            const rlimit room{limit, limit};
            setrlimit(RLIMIT_AS, &room);
            report = export_epub(args).value_or("success");
        } catch (const std::exception& e) {
            // An exception, for instance std::bad_alloc from the test's own strings, becomes
            // report text instead of ending the child with no report.
            report = std::string("exception: ") + e.what();
        }
        (void)!write(channel[1], report.data(), report.size());
        // _exit leaves without running the exit handlers and static destructors inherited from the
        // parent, and its closing of the write end gives the parent end of file.
        _exit(0);
    }
    // The parent must close its own copy of the write end, or the read loop below would never see
    // end of file.
    close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    // Reaps the child so it does not linger as a zombie; only the report is checked, not the exit
    // status.
    waitpid(child, &status, 0);

    // The exact text shows the failure came from allocation while the archive was built, and the
    // old file stays as it was.
    EXPECT_EQ(report, "error writing zip file: Malloc failure");
    EXPECT_EQ(read_file(path), "the previous book");
}

// A book whose archive takes a while to write: pages of text that hardly compresses.
ExportArgs large_book(std::string path) {
    // Adds two chapters of 524288 (512 << 10) pseudo-random lowercase letters each to small_book,
    // so the body ends with three pages.
    ExportArgs args = small_book(std::move(path));
    std::uint32_t seed = 2024;
    for (int chapter = 0; chapter < 2; ++chapter) {
        std::string text = "<p>";
        for (int i = 0; i < (512 << 10); ++i) {
            seed = seed * 1103515245u + 12345u;
            // (seed >> 16) % 26 picks a letter from a to z out of the upper half of each step.
            text += static_cast<char>('a' + (seed >> 16) % 26);
        }
        args.structure.body.push_back(page("Chapter " + std::to_string(chapter), text + "</p>"));
    }
    return args;
}

// Every entry with its content; the package document's only changing part, its identifier, left
// out.
std::vector<std::pair<std::string, std::string>> entries_of(const std::string& bytes) {
    // read_zip and entry_content throw on a damaged or incomplete archive, which the kill test
    // relies on to spot a half-written file.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const ZipEntry& entry : read_zip(bytes).entries)
        entries.emplace_back(entry.central.name, entry.central.name == "OEBPS/content.opf"
                                                     ? std::string()
                                                     : entry_content(entry));
    return entries;
}

// Exports in a child process and, when delay is given, kills it that long after the first change
// in the target's folder (a file created, written to, closed or moved there). Answers the time
// from the first change to the last.
std::chrono::microseconds export_and_kill(const ExportArgs& args,
                                          const std::filesystem::path& folder,
                                          std::optional<std::chrono::microseconds> delay) {
    using clock = std::chrono::steady_clock;
    // The watch is set up before the fork so that no early change by the child is missed;
    // IN_NONBLOCK lets the drain loop read without waiting.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
              0);
    // The child exports and ends with _exit, skipping exit handlers and destructors copied from
    // the parent's state.
    const pid_t child = fork();
    if (child == 0) {
        export_epub(args);
        _exit(0);
    }
    pollfd changes{watch, POLLIN, 0};
    // Waits up to 60 s for the first event; the clock starts there, not at the fork, so work done
    // before the file step is not counted.
    EXPECT_EQ(poll(&changes, 1, 60000), 1) << "the export never touched the folder";
    const auto first = clock::now();
    auto last = first;
    // With a delay, the child is killed that long after the first change; without one, it runs to
    // its end.
    if (delay) {
        std::this_thread::sleep_for(*delay);
        kill(child, SIGKILL);
    }
    // Each pass reaps the child without blocking, then reads pending events, stamping last at each
    // successful read, and polls for 1 ms when none are waiting; the pass that finds the child
    // reaped still reads once more before the loop ends.
    for (bool ended = false; !ended;) {
        ended = waitpid(child, nullptr, WNOHANG) == child;
        char events[4096];
        if (read(watch, events, sizeof events) > 0)
            last = clock::now();
        else if (!ended)
            poll(&changes, 1, 1);
    }
    close(watch);
    // Without a kill, this is the span from the first folder change to the last, taken as the file
    // step's duration.
    return std::chrono::duration_cast<std::chrono::microseconds>(last - first);
}

TEST(EpubExportFailure, AKilledExportLeavesTheOldFileOrTheWholeNewOne) {
    TempDir dir;
    const std::string path = dir.file("book.epub");
    // An old, small book is already in place before any killed export.
    ASSERT_EQ(export_epub(small_book(path)), std::nullopt);

    // One export run to its end gives the new book and how long its file step takes.
    const std::string reference_path = dir.file("reference.epub");
    const auto file_step = export_and_kill(large_book(reference_path), dir.path(), std::nullopt);
    const auto new_book = entries_of(read_file(reference_path));
    // Removed so that only book.epub is left in the folder for the final listing check.
    std::filesystem::remove(reference_path);

    const unsigned seed = std::random_device{}();
    // The seed goes into every failure message, so the delays of a failing run are known.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Kill delays spread from 0 to 1.2 times the file step; for example, a 50000 us step gives
    // delays up to 60000 us, covering kills before, during and just after the replacement.
    std::uniform_int_distribution<long> after(0, file_step.count() * 6 / 5);
    const ExportArgs args = large_book(path);
    for (int trial = 0; trial < 20; ++trial) {
        // before may be the first small book or the large one an earlier trial completed, so an
        // unchanged file counts as the old book kept.
        const std::string before = read_file(path);
        const std::chrono::microseconds delay(after(random));
        export_and_kill(args, dir.path(), delay);
        const std::string bytes = read_file(path);
        if (bytes == before)
            continue;
        std::vector<std::pair<std::string, std::string>> found;
        try {
            // Changed bytes must form a whole archive equal to the reference; a parse failure
            // means a partial file took the target's name.
            found = entries_of(bytes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ", killed " << delay.count()
                          << " us after the first change: " << bytes.size() << " bytes, "
                          << e.what();
            continue;
        }
        EXPECT_EQ(found, new_book) << "trial " << trial;
    }

    // The next export that completes clears away what the killed ones left.
    ASSERT_EQ(export_epub(small_book(path)), std::nullopt);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"book.epub"});
}

} // namespace
} // namespace tw::testing
