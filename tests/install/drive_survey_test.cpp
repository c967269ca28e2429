#include "install/drive_survey.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "tests/fakes/fake_dos.h"
#include "tests/fakes/screen_rows.h"

namespace zarn::test {
namespace {

// The drive the installer started on, in the tests that do not look at it:
// A, which is never surveyed.
constexpr int16_t SOURCE_A = 1;

// A survey line as it shows on an otherwise blank row: column 22 on.
std::string survey_row(std::string_view line) { return lay(run(' ', 80), 22, line); }

class DriveSurvey : public ::testing::Test {
protected:
    DriveSurvey() { screen.set_video_mode(3); }
    CellScreen screen;
    test::FakeDos dos;
};

TEST_F(DriveSurvey, FreeBytesTextAndTwelveMegabyteRule) {
    struct Case {
        disk_free_info info;  // total, free clusters, sectors a cluster, bytes a sector
        const char* digits;
        bool eligible;
    };
    // 12,582,911 and 4,294,967,295 have prime factors above 65535: the
    // fields reach them only through the wrap of the 32-bit product, as does
    // 65535^3, which shows what that product makes of a very large disk.
    const Case cases[] = {
        {{100, 0, 64, 512}, "0", false},
        {{100, 1, 1, 512}, "512", false},
        {{100, 1, 8, 512}, "4,096", false},
        {{100, 2000, 8, 512}, "8,192,000", false},
        {{9999, 384, 64, 512}, "12,582,912", true},
        {{9999, 65427, 62861, 4409}, "12,582,911", false},
        {{9999, 24575, 1, 512}, "12,582,400", false},
        {{65535, 65535, 64, 512}, "2,147,450,880", true},
        {{65535, 65455, 65421, 33461}, "4,294,967,295", true},
        {{65535, 65535, 65535, 65535}, "196,607", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        CellScreen fresh;
        fresh.set_video_mode(3);
        test::FakeDos fake;
        fake.set_disk_free(3, c.info);

        const DriveEligibility eligible = survey_drives(fresh, fake, SOURCE_A);

        EXPECT_EQ(fresh.row_text(9), survey_row(std::string("C: ") + c.digits + " bytes free"));
        EXPECT_EQ(eligible, (DriveEligibility{c.eligible, false, false, false}));
    }
}

TEST_F(DriveSurvey, OneLinePerDriveCToF) {
    dos.set_disk_free(4, {9999, 384, 64, 512});     // D: exactly 12 MiB
    dos.set_disk_free(5, {9999, 3, 1, 512});        // E: 1,536 bytes
    dos.set_disk_free(6, {65535, 65535, 64, 512});  // F: 2 GiB less a cluster
    dos.set_disk_free(1, {9999, 9999, 64, 512});    // A and B are never listed
    dos.set_disk_free(7, {9999, 9999, 64, 512});    // nor is G

    const DriveEligibility eligible = survey_drives(screen, dos, SOURCE_A);

    EXPECT_EQ(eligible, (DriveEligibility{false, true, false, true}));
    EXPECT_EQ(screen.row_text(8), run(' ', 80));
    EXPECT_EQ(screen.row_text(9), survey_row("C: Not Available"));
    EXPECT_EQ(screen.row_text(10), survey_row("D: 12,582,912 bytes free"));
    EXPECT_EQ(screen.row_text(11), survey_row("E: 1,536 bytes free"));
    EXPECT_EQ(screen.row_text(12), survey_row("F: 2,147,450,880 bytes free"));
    EXPECT_EQ(screen.row_text(13), run(' ', 80));
}

TEST_F(DriveSurvey, SecondSurveyStartsFromClearedFlags) {
    for (int16_t drive = 3; drive <= 6; ++drive) dos.set_disk_free(drive, {9999, 9999, 64, 512});
    EXPECT_EQ(survey_drives(screen, dos, SOURCE_A), (DriveEligibility{true, true, true, true}));

    dos.remove_disk(3);
    dos.set_disk_free(4, {9999, 1, 64, 512});
    dos.remove_disk(6);
    EXPECT_EQ(survey_drives(screen, dos, SOURCE_A), (DriveEligibility{false, false, true, false}));
}

// The drive the installer started on is listed with its free space, but is
// never eligible, whichever of C to F it is.
TEST_F(DriveSurvey, SourceDriveIsListedButNeverEligible) {
    for (int16_t drive = 3; drive <= 6; ++drive) dos.set_disk_free(drive, {9999, 9999, 64, 512});
    for (int16_t source = 3; source <= 6; ++source) {
        SCOPED_TRACE(std::string("source ") + drive_letter(source));
        DriveEligibility expected{true, true, true, true};
        expected[static_cast<size_t>(source - 3)] = false;
        EXPECT_EQ(survey_drives(screen, dos, source), expected);
        EXPECT_EQ(screen.row_text(source + 6),
                  survey_row(std::string(1, drive_letter(source)) + ": 327,647,232 bytes free"));
    }
}

TEST_F(DriveSurvey, HandlerInstalledBeforeEachQueryAndAnswersIgnore) {
    dos.set_disk_free(5, {9999, 9999, 64, 512});
    survey_drives(screen, dos, SOURCE_A);

    EXPECT_EQ(dos.calls(),
              (std::vector<std::string>{"set_critical_error_handler", "get_disk_free 3", "set_critical_error_handler",
                                        "get_disk_free 4", "set_critical_error_handler", "get_disk_free 5",
                                        "set_critical_error_handler", "get_disk_free 6"}));

    const CriticalErrorHandler handler = dos.critical_error_handler();
    ASSERT_NE(handler, nullptr);
    const int device_header = 0;
    struct Args {
        uint16_t device_error, error_code;
        const void* header;
    };
    // Drive not ready on C (read and write), write-protected A, general
    // failure on a character device.
    const Args errors[] = {
        {0x0002, 2, nullptr}, {0x0102, 2, &device_header}, {0x0100, 0, &device_header}, {0x8000, 12, &device_header}};
    for (const Args& a : errors) {
        EXPECT_EQ(handler(a.device_error, a.error_code, a.header), 0);  // ignore
    }
}

TEST_F(DriveSurvey, EachLineIsWrittenBeforeTheNextDriveIsQueried) {
    dos.set_disk_free(3, {9999, 1, 1, 512});
    dos.set_disk_free(5, {9999, 2, 1, 512});
    std::map<int, std::string> previous_row_at_query;
    dos.on_call = [&](const std::string& call) {
        if (call.rfind("get_disk_free ", 0) != 0) return;
        const int drive = std::stoi(call.substr(14));
        if (drive > 3) previous_row_at_query[drive] = screen.row_text(drive + 5);
    };

    survey_drives(screen, dos, SOURCE_A);

    EXPECT_EQ(previous_row_at_query, (std::map<int, std::string>{{4, survey_row("C: 512 bytes free")},
                                                                 {5, survey_row("D: Not Available")},
                                                                 {6, survey_row("E: 1,024 bytes free")}}));
}

}  // namespace
}  // namespace zarn::test
