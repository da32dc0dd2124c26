#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"

namespace tw::testing {
namespace {

ExportArgs small_book(std::string path) {
    return ExportArgs{"Book",
                      "Author",
                      {{page("Front", "<p>f</p>")}, {page("Chapter", "<p>c</p>")}, {}},
                      std::move(path),
                      export_settings()};
}

struct SystemFailure {
    const char* what;
    std::string path;
    std::string error;
};

TEST(EpubExportFailure, ReportsTheSystemsTextWhenTheFileCannotBeCreated) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "pipe.epub";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SystemFailure cases[] = {
        {"missing folder", dir.file("missing/book.epub"), "No such file or directory (os error 2)"},
        {"a folder", dir.path().string(), "Is a directory (os error 21)"},
        // Waiting for a reader would hold the calling thread forever.
        {"a pipe nobody reads", fifo.string(), "No such device or address (os error 6)"},
    };
    for (const SystemFailure& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(export_epub(small_book(c.path)), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(EpubExportFailure, RefusesAPathWithANulByteInsteadOfWritingAShorterOne) {
    TempDir dir;
    std::string path = dir.file("book.epub");
    path.push_back('\0');
    path += ".txt";
    EXPECT_EQ(export_epub(small_book(path)), "file name contained an unexpected NUL byte");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EpubExportFailure, ReportsAFullDiskAsAWriteError) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(export_epub(small_book("/dev/full")),
              "error writing to file: No space left on device (os error 28)");
}

TEST(EpubExportFailure, ReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("book.epub");
    write_file(path, std::string(1 << 20, 'x'));
    ASSERT_EQ(export_epub(small_book(path)), std::nullopt);
    const std::string bytes = read_file(path);
    EXPECT_LT(bytes.size(), 1u << 20);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(read_zip(bytes).entries.size(), 9u); // read_zip also insists nothing trails the end
}

std::size_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kilobytes = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kilobytes;
            break;
        }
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

    constexpr std::size_t page_size = 16u << 20;
    std::string noise(page_size, '\0');
    std::uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    ExportArgs args = small_book(path);
    args.structure.body.front().content = std::move(noise);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::string report;
        try {
            const rlim_t limit = address_space_in_use() + page_size + (4u << 20);
            const rlimit room{limit, limit};
            setrlimit(RLIMIT_AS, &room);
            report = export_epub(args).value_or("success");
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        (void)!write(channel[1], report.data(), report.size());
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);

    EXPECT_EQ(report, "error writing zip file: Malloc failure");
    EXPECT_EQ(read_file(path), "the previous book");
}

} // namespace
} // namespace tw::testing
