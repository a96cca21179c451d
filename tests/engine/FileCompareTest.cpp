// The rules by which a file is copied again, each at its edges.

#include "FileCompare.h"
#include "FileUtils.h"

#include <gtest/gtest.h>

namespace {

// One row of the whole-second rules. The rows pass no fine times, so only the tolerance, the
// one-hour rule and the sizes can decide.
struct LocalCase {
  const char *name;
  // Cast to TCompareMode. By the rows, 0 copies a newer source, 1 a time that differs either way,
  // 2 also another size at the same time, and 3 looks at sizes alone.
  qint32 mode;
  qint32 delta;
  // Forgives a shift of one hour and still grants the tolerance on top: with delta 2, 3602 s is
  // equal (3602 - 3600 = 2) and 3603 s is not.
  bool ignoreHour;
  qint64 diff;  // source minus destination, seconds
  // dstSize is what the size callback returns. A 0 there gives no verdict: in mode 3, 10 against 0
  // is not selected, while 10 against 12 is.
  qint64 srcSize, dstSize;
  bool selected;
  // The state names the rule that was reached, not the verdict: csSizes stands in selected and
  // unselected rows alike. csMissing also occurs here although the copy exists, for example when
  // an older source is passed over in mode 0.
  qint32 state;
};

// Source time 1,700,000,000 s; the destination's time is the source's less diff.
const LocalCase LocalCases[] = {
    {"newer by the tolerance is equal", 0, 2, false, 2, 10, 10, false, csSizes},
    {"newer beyond the tolerance", 0, 2, false, 3, 10, 10, true, csTimeDiffers},
    {"older is never copied in mode 0", 0, 2, false, -100, 10, 10, false, csMissing},
    {"one hour newer counts as equal", 0, 2, true, 3600, 10, 10, false, csMissing},
    {"one hour and the tolerance", 0, 2, true, 3602, 10, 10, false, csMissing},
    {"one hour and beyond", 0, 2, true, 3603, 10, 10, true, csTimeDiffers},
    {"one hour without the rule", 0, 2, false, 3600, 10, 10, true, csTimeDiffers},
    {"mode 1: older beyond the tolerance", 1, 2, false, -3, 10, 10, true, csTimeDiffers},
    {"mode 1: older within it", 1, 2, false, -2, 10, 10, false, csSizes},
    {"mode 1: one hour older ignored", 1, 2, true, -3601, 10, 10, false, csMissing},
    {"mode 2: same time, other size", 2, 2, false, 0, 10, 11, true, csSizes},
    {"mode 2: same time, same size", 2, 2, false, 1, 10, 10, false, csSizes},
    {"mode 3: sizes only", 3, 2, false, 5000, 10, 10, false, csSizes},
    {"mode 3: other size", 3, 2, false, 0, 10, 12, true, csSizes},
    {"mode 3: an empty side says nothing", 3, 2, false, 0, 10, 0, false, csSizes},
    {"differences beyond 32 bits", 1, 2, false, 5000000000LL, 10, 10, true, csTimeDiffers},
};

// DeltaTime keeps its default, and the rows on changes within the tolerance rely on it: a
// difference of 1 s has to lie inside it and one of 3 s outside.
TCompareRules RulesOf(qint32 Mode, bool Packed) {
  TCompareRules rules;
  rules.CompareMode = TCompareMode(Mode);
  rules.Compress = Packed;
  return rules;
}

// The source LaterNs after its copy, whose time has FractionNs below the
// second.
TFineTimes FineOf(qint64 LaterNs, qint64 FractionNs) {
  TFineTimes fine;
  fine.Known = true;
  // Negative when the source is the older one.
  fine.SrcLaterNs = LaterNs;
  // The trailing zeros of the fraction show how finely the copy's time is kept: 123456700 means
  // steps of 100 ns, 123000000 steps of a millisecond, and 0 whole seconds only.
  fine.DstFractionNs = FractionNs;
  return fine;
}

}  // namespace

TEST(FileCompare, LocalTimeAndSizeRules) {
  for (const LocalCase &c : LocalCases) {
    SCOPED_TRACE(c.name);
    TCompareRules rules;
    rules.CompareMode = TCompareMode(c.mode);
    rules.DeltaTime = c.delta;
    rules.IgnoreHour = c.ignoreHour;
    // The source time is fixed and only the copy's time moves: a diff of 3 puts the copy at
    // 1,699,999,997. The row with 5,000,000,000 puts it at -3,300,000,000, before 1970, so the
    // times have to be signed 64-bit values.
    const qint64 src = 1700000000;
    // The first true is the source's archive bit, the second says that the copy exists. Both sides
    // have the attributes 0x20, so attributes cannot influence a row.
    const TCompareResult r = CompareLocalFile(rules, src, c.srcSize, 0x20, true, true, src - c.diff,
                                              0x20, [&] { return c.dstSize; }, {});
    EXPECT_EQ(r.Selected, c.selected);
    EXPECT_EQ(r.CompareState, c.state);
    // CopyResult stays crCandidate even in rows that are not selected. It reports on attributes
    // and size limits, so a caller has to read Selected to learn whether to copy.
    EXPECT_EQ(r.CopyResult, crCandidate);
  }
}

// Within the tolerance: a source written after its copy by at least the
// step of the copy's times, or a plain copy of another size, is copied.
TEST(FileCompare, LocalChangesWithinTheTolerance) {
  // Rows around the tolerance, where whole seconds alone would call the files equal. A fine time
  // that proves the source later is tried first; after that a differing size can still select the
  // file.
  const struct {
    const char *name;
    qint32 mode;
    bool packed;
    qint64 diff;                 // source minus destination, seconds
    // Has to fit diff, which counts whole seconds: a source 1.4 s later has diff 1 and laterNs
    // 1400000000, one 0.9 s older has diff -1 and laterNs -900000000.
    qint64 laterNs, fractionNs;  // fine times; fraction 0: whole seconds
    qint64 srcSize, dstSize;
    bool selected;
    qint32 state;
    // How often the copy's size may be read. 0 is expected where the time has already decided, and
    // for a packed copy with the same time, whose size on disk is not comparable with the
    // source's.
    int sizeAsks;
  } cases[] = {
      {"the same time to the nanosecond", 0, false, 0, 0, 123456789, 10, 10, false, csSizes, 1},
      {"a nanosecond later", 0, false, 0, 1, 123456789, 10, 10, true, csTimeDiffers, 0},
      {"later, within the copy's step of 100 ns", 0, false, 0, 99, 123456700, 10, 10, false,
       csSizes, 1},
      {"later by the copy's step of 100 ns", 0, false, 0, 100, 123456700, 10, 10, true,
       csTimeDiffers, 0},
      {"later by 1.4 s, whole seconds kept", 0, false, 1, 1400000000, 0, 10, 10, false, csSizes, 1},
      {"other size, whole seconds kept", 0, false, 1, 1400000000, 0, 10, 11, true, csSizes, 1},
      {"mode 1: other size, source older", 1, false, -1, -900000000, 0, 10, 11, true, csSizes, 1},
      {"other size, now empty", 0, false, 0, 0, 0, 0, 11, true, csSizes, 1},
      {"other size, older beyond the tolerance", 0, false, -3, -3000000000, 0, 10, 11, false,
       csMissing, 0},
      {"packed, the same time: its size is not read", 0, true, 0, 0, 0, 10, 11, false, csMissing,
       0},
      {"packed, later, other size", 0, true, 1, 1400000000, 0, 10, 11, true, csSizes, 1},
      {"packed, later, size unreadable", 0, true, 1, 1400000000, 0, 10, 0, false, csSizes, 1},
      {"packed, a nanosecond later", 0, true, 0, 1, 123456789, 10, 10, true, csTimeDiffers, 0},
      {"mode 3: sizes alone", 3, false, 0, 1, 123456789, 10, 10, false, csSizes, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TCompareRules rules = RulesOf(c.mode, c.packed);
    const TFineTimes fine = FineOf(c.laterNs, c.fractionNs);
    int asks = 0;
    const qint64 src = 1700000000;
    const TCompareResult r = CompareLocalFile(
        rules, src, c.srcSize, 0x20, true, true, src - c.diff, 0x20,
        [&] {
          // Counting the calls shows that the size is fetched on demand; a comparison that read it
          // up front would give the same verdicts but fail the rows that expect 0.
          ++asks;
          return c.dstSize;
        },
        {}, fine);
    EXPECT_EQ(r.Selected, c.selected);
    EXPECT_EQ(r.CompareState, c.state);
    EXPECT_EQ(asks, c.sizeAsks);
  }
}

// A FILETIME tick is 100 ns, and the second argument of FromTicks adds the nanoseconds below it.
// The last seven digits of the ticks are the part below the second: 1234567 ticks and 89 ns make
// 123456789 ns.
TEST(FileCompare, FineTimesOfTwoFileTimes) {
  const FILETIME copy = FILETIME::FromTicks(133000000001234567ULL, 89);
  TFineTimes f = FineTimesOf(FILETIME::FromTicks(133000000001234567ULL, 89), copy);
  EXPECT_TRUE(f.Known);
  EXPECT_EQ(f.SrcLaterNs, 0);
  EXPECT_EQ(f.DstFractionNs, 123456789);
  // 10,000,000 ticks later is one second, and 90 - 89 adds one nanosecond: 1000000001.
  f = FineTimesOf(FILETIME::FromTicks(133000000011234567ULL, 90), copy);
  EXPECT_EQ(f.SrcLaterNs, 1000000001);
  // One tick earlier is -100 ns, and 99 - 89 gives 10 ns back: -90. Ticks and remainder have to be
  // combined before the sign is judged.
  f = FineTimesOf(FILETIME::FromTicks(133000000001234566ULL, 99), copy);
  EXPECT_EQ(f.SrcLaterNs, -90);
  // Centuries apart: bounded, the sign kept.
  EXPECT_GT(FineTimesOf(FILETIME::FromTicks(0x7fffffffffffffffULL), copy).SrcLaterNs, 0);
  // The distance is about 1.33e19 ns, while a qint64 ends near 9.22e18. A plain multiplication by
  // 100 would wrap round to a positive number and make the oldest source look newer.
  EXPECT_LT(FineTimesOf(FILETIME::FromTicks(0), copy).SrcLaterNs, 0);
}

// The rules that do not rest on time or size. The calls keep the times equal, so the flag,
// attribute or callback under test is what changes the result.
TEST(FileCompare, LocalMissingArchiveBitAttributesAndEncryption) {
  TCompareRules rules;
  // Missing: always copied.
  TCompareResult r = CompareLocalFile(rules, 0, 1, 0, false, false, 0, 0, {}, {});
  EXPECT_TRUE(r.Selected);
  EXPECT_EQ(r.CompareState, csMissing);
  // The hidden bit alone differs: only the attributes are set.
  r = CompareLocalFile(rules, 100, 1, 0x22, true, true, 100, 0x20, {}, {});
  // 0x22 is 0x20 with the hidden bit 0x02 added. The size callback is empty here although the
  // times are equal, so the comparison has to accept that.
  EXPECT_FALSE(r.Selected);
  EXPECT_EQ(r.CopyResult, crAttributes);
  // With attributes left out of the task, the same difference no longer counts and the result
  // falls back to crCandidate.
  rules.NoAttributes = true;
  r = CompareLocalFile(rules, 100, 1, 0x22, true, true, 100, 0x20, {}, {});
  EXPECT_EQ(r.CopyResult, crCandidate);
  // The archive bit decides; a file missing at the destination is copied
  // unless only files with the bit are wanted.
  rules = TCompareRules();
  rules.UseArchive = true;
  // The bit is not set in this call and the next; they differ only in whether the copy exists. An
  // existing copy is left alone, a missing one is made.
  EXPECT_FALSE(CompareLocalFile(rules, 0, 1, 0, false, true, 0, 0, {}, {}).Selected);
  EXPECT_TRUE(CompareLocalFile(rules, 0, 1, 0, false, false, 0, 0, {}, {}).Selected);
  EXPECT_EQ(CompareLocalFile(rules, 0, 1, 0, true, true, 0, 0, {}, {}).CompareState, csArchiveBit);
  // Set on top of UseArchive, this withdraws the exception for missing files: the call that was
  // selected above is now refused.
  rules.OnlyArchive = true;
  EXPECT_FALSE(CompareLocalFile(rules, 0, 1, 0, false, false, 0, 0, {}, {}).Selected);
  // A one-entry zip whose encryption no longer matches the task.
  rules = TCompareRules();
  rules.Zip = true;
  // The last callback tells whether the encryption of the existing zip differs from the task's.
  // Times are equal, so its answer alone turns the verdict.
  EXPECT_TRUE(
      CompareLocalFile(rules, 100, 1, 0, true, true, 100, 0, {}, [] { return true; }).Selected);
  EXPECT_FALSE(
      CompareLocalFile(rules, 100, 1, 0, true, true, 100, 0, {}, [] { return false; }).Selected);
}

TEST(FileCompare, FtpRules) {
  TCompareRules rules;
  int asked = 0;
  // Stands for a size that differs and counts how often it is asked; the other callback stands for
  // equal sizes.
  const auto differs = [&] {
    ++asked;
    return true;
  };
  const auto same = [] { return false; };
  // Mode 0: a newer server file or the same time of the same size is not copied.
  for (const auto &[state, selected] : {std::pair{0, true}, {1, true}, {2, false}, {3, false}})
    EXPECT_EQ(CompareFtpFile(rules, true, true, state, same).Selected, selected) << state;
  // A time that differs in either direction now counts, so state 3, a newer server file, is
  // copied; state 2, the same time, still is not.
  rules.CompareMode = TCompareMode::DifferingTime;
  EXPECT_TRUE(CompareFtpFile(rules, true, true, 3, same).Selected);
  EXPECT_FALSE(CompareFtpFile(rules, true, true, 2, same).Selected);
  rules.CompareMode = TCompareMode::TimeOrSize;
  EXPECT_TRUE(CompareFtpFile(rules, true, true, 2, differs).Selected);
  // Sizes only: a plain file by its size; a packed file by its time (it is
  // copied again when it changed), with the warning flag.
  rules.CompareMode = TCompareMode::SizeOnly;
  // The check in the mode before has already called the callback, so the count starts again here.
  asked = 0;
  EXPECT_TRUE(CompareFtpFile(rules, true, true, 2, differs).Selected);
  EXPECT_EQ(asked, 1);
  // The callback still reports another size, but a packed file's size cannot be held against the
  // source's. Time decides instead: state 1 is copied and state 2 is not, and TimeFallback is set
  // in both cases.
  rules.Compress = true;
  TCompareResult r = CompareFtpFile(rules, true, true, 1, differs);
  EXPECT_TRUE(r.Selected);
  EXPECT_TRUE(r.TimeFallback);
  r = CompareFtpFile(rules, true, true, 2, differs);
  EXPECT_FALSE(r.Selected);
  EXPECT_TRUE(r.TimeFallback);
}

// Within the tolerance the server's times below the second and a plain
// copy's size tell a change, as on a local destination.
TEST(FileCompare, FtpChangesWithinTheTolerance) {
  // The server's counterpart of the local table. The comparison gets a ready state in place of two
  // times: 2 is the same time within the tolerance, 3 a newer server file.
  const struct {
    const char *name;
    qint32 mode;
    bool packed;
    qint32 state;
    // With 123000000 the listing has milliseconds, so a source 1000000 ns later is a change and
    // one 999999 ns later is not yet.
    qint64 laterNs, fractionNs;  // fine times; fraction 0: whole seconds listed
    bool sizeDiffers;
    bool selected;
    // In the packed rows this is 0 even where the size differs and mode 3 is set, because a packed
    // file is judged by its time.
    int sizeAsks;
  } cases[] = {
      {"whole seconds, same size", 0, false, 2, 1400000000, 0, false, false, 1},
      {"whole seconds, other size", 0, false, 2, 1400000000, 0, true, true, 1},
      {"mode 1: other size, source older", 1, false, 2, -900000000, 0, true, true, 1},
      {"milliseconds, a millisecond later", 0, false, 2, 1000000, 123000000, false, true, 0},
      {"milliseconds, later within the step", 0, false, 2, 999999, 123000000, false, false, 1},
      {"milliseconds, the source older", 0, false, 2, -5000000, 123000000, false, false, 1},
      {"other size, server newer beyond the tolerance", 0, false, 3, -3000000000, 0, true, false,
       0},
      {"packed: its size says nothing", 0, true, 2, 1400000000, 0, true, false, 0},
      {"packed, a millisecond later", 0, true, 2, 1000000, 123000000, true, true, 0},
      {"mode 3, packed, a millisecond later", 3, true, 2, 1000000, 123000000, true, true, 0},
      {"mode 3, packed, whole seconds", 3, true, 2, 1400000000, 0, true, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TCompareRules rules = RulesOf(c.mode, c.packed);
    const TFineTimes fine = FineOf(c.laterNs, c.fractionNs);
    int asks = 0;
    const TCompareResult r = CompareFtpFile(
        rules, true, true, c.state,
        [&] {
          ++asks;
          return c.sizeDiffers;
        },
        fine);
    EXPECT_EQ(r.Selected, c.selected);
    EXPECT_EQ(asks, c.sizeAsks);
  }
  // A listed time with milliseconds against the source's.
  const FILETIME src = FILETIME::FromTicks(133000000011234567ULL, 89);
  // The listed time ends at 123 ms. The source is 10,004,567 ticks later, which is 1,000,456,700
  // ns, and its 89 ns make 1000456789.
  const TFineTimes f =
      FineTimesOf(src, FileTimeToDateTime(FILETIME::FromTicks(133000000001230000ULL)));
  EXPECT_TRUE(f.Known);
  EXPECT_EQ(f.SrcLaterNs, 1000456789);
  EXPECT_EQ(f.DstFractionNs, 123000000);
  // An invalid listed time must not pass for a difference of zero, so Known is false.
  EXPECT_FALSE(FineTimesOf(src, QDateTime()).Known);
}

// A FAT file holds at most 4294967295 bytes, and exactly that size still passes. An unknown file
// system (fsNotAvail) is treated like FAT, so 5 GiB is refused there too; true as the second
// argument lifts the limit.
TEST(FileCompare, FatLimit) {
  const qint64 big = 5LL * 1024 * 1024 * 1024;
  EXPECT_TRUE(ExceedsFatLimit(big, false, fsFat));
  EXPECT_TRUE(ExceedsFatLimit(big, false, fsNotAvail));
  EXPECT_FALSE(ExceedsFatLimit(big, true, fsFat));
  EXPECT_FALSE(ExceedsFatLimit(4294967295LL, false, fsFat));
  EXPECT_FALSE(ExceedsFatLimit(big, false, fsExt4));
  EXPECT_FALSE(ExceedsFatLimit(big, false, fsExtFat));
}

// A decision as the tables below write it.
TCopyDecision Decision(TCopyAction Action, TSkipReason Reason, bool SecurityCopy = false,
                       bool DeleteForms = false, bool FormsToSecurity = false, quint8 Forms = 0) {
  TCopyDecision d;
  d.Action = Action;
  d.Reason = Reason;
  d.ReplaceWithSecurityCopy = SecurityCopy;
  d.DeleteOtherForms = DeleteForms;
  d.OtherFormsToSecurityCopies = FormsToSecurity;
  d.OtherForms = Forms;
  return d;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TCopyDecision. Without it a failed comparison would not name the fields.
void PrintTo(const TCopyDecision &D, std::ostream *Os) {
  *Os << "action " << int(D.Action) << ", reason " << int(D.Reason) << ", security copy "
      << D.ReplaceWithSecurityCopy << ", delete forms " << D.DeleteOtherForms
      << ", forms to security copies " << D.OtherFormsToSecurityCopies << ", forms "
      << int(D.OtherForms);
}

// One bit for each form, so that a set fits in one number: Plain | Gze is 9. The values have to
// follow the order of CopyFormSuffixes, which the loop in FtpDecisionPerFile checks.
constexpr quint8 Plain = 1, Enc = 2, Gz = 4, Gze = 8, Zip = 16;

// What the backup does with a file of a local destination: every way its
// comparison, the size limit, its old copy, the security copies of the
// task and its copies in other forms can come out.
TEST(FileCompare, DecisionPerFile) {
  using A = TCopyAction;
  using R = TSkipReason;
  // The comparison's result is written by hand here, so that combinations can be tried without
  // finding times and sizes that produce them.
  struct Case {
    const char *name;
    bool selected;
    qint32 copyResult, state;
    // tooLarge matters only for a selected file; an unselected one over the limit is still up to
    // date. security matters for the old copy only if exists is set as well.
    bool tooLarge, noAttributes, exists, security;
    quint8 forms;  // the other forms the examination finds
    TCopyDecision decision;
    // True exactly in the rows that end in Copy. Refused and unchanged files keep their other
    // forms, so looking for them would be wasted work.
    bool formsAsked;
  };
  const Case cases[] = {
      {"selected: copied", true, crCandidate, csMissing, false, false, false, false, 0,
       Decision(A::Copy, R::None), true},
      {"selected with other attributes: copied", true, crAttributes, csTimeDiffers, false, false,
       true, false, 0, Decision(A::Copy, R::None), true},
      {"selected but too large: refused", true, crCandidate, csMissing, true, false, false, false,
       0, Decision(A::RefuseTooLarge, R::TooLarge), false},
      {"not selected: up to date", false, crCandidate, csSizes, false, false, true, false, 0,
       Decision(A::UpToDate, R::Unchanged), false},
      {"the limit counts only for a copy", false, crCandidate, csTimeDiffers, true, false, true,
       false, 0, Decision(A::UpToDate, R::Unchanged), false},
      {"no archive bit: skipped for it", false, crCandidate, csArchiveBit, false, false, true, true,
       Gz, Decision(A::UpToDate, R::ArchiveBitNotSet), false},
      {"only the attributes differ", false, crAttributes, csSizes, false, false, true, false, 0,
       Decision(A::SetAttributes, R::OnlyAttributesDiffer), false},
      {"attributes differ, none are copied", false, crAttributes, csSizes, false, true, true, false,
       0, Decision(A::Nothing, R::OnlyAttributesDiffer), false},
      {"refused by the comparison", false, crTooLarge, csMissing, false, false, false, false, 0,
       Decision(A::RefuseTooLarge, R::TooLarge), false},
      {"over its copy: replaced", true, crCandidate, csTimeDiffers, false, false, true, false, 0,
       Decision(A::Copy, R::None), true},
      {"over its copy, security copies: replaced through one", true, crCandidate, csTimeDiffers,
       false, false, true, true, 0, Decision(A::Copy, R::None, true), true},
      {"no copy there, security copies: nothing to keep", true, crCandidate, csMissing, false,
       false, false, true, 0, Decision(A::Copy, R::None), true},
      {"other forms: deleted after", true, crCandidate, csMissing, false, false, false, false,
       Plain | Gze, Decision(A::Copy, R::None, false, true, false, Plain | Gze), true},
      {"other forms, security copies: kept as theirs after", true, crCandidate, csMissing, false,
       false, false, true, Enc, Decision(A::Copy, R::None, false, false, true, Enc), true},
      {"over its copy and other forms, security copies", true, crCandidate, csTimeDiffers, false,
       false, true, true, Zip | Gz, Decision(A::Copy, R::None, true, false, true, Zip | Gz), true},
      {"too large: its other forms stay", true, crCandidate, csMissing, true, false, false, false,
       Plain, Decision(A::RefuseTooLarge, R::TooLarge), false},
      {"up to date: its other forms stay", false, crCandidate, csSizes, false, false, true, false,
       Plain, Decision(A::UpToDate, R::Unchanged), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TLocalFacts facts;
    facts.Compared.Selected = c.selected;
    facts.Compared.CopyResult = c.copyResult;
    facts.Compared.CompareState = c.state;
    facts.TooLarge = c.tooLarge;
    facts.NoAttributes = c.noAttributes;
    facts.CopyExists = c.exists;
    facts.SecurityCopies = c.security;
    int asked = 0;
    // A callback and not a value, so that the test can see whether the search took place.
    facts.OtherForms = [&] {
      ++asked;
      return c.forms;
    };
    // Compares the whole decision, so a follow-up step that is switched on by mistake fails the
    // row even when the action is right.
    EXPECT_EQ(DecideLocalFile(facts), c.decision);
    // The forms are looked for only for a file that is copied.
    EXPECT_EQ(asked, c.formsAsked ? 1 : 0);
  }
  // The decision of a real comparison: a newer source over its copy.
  TCompareRules rules;
  // OtherForms is not set here, so deciding on a copy has to work without that callback.
  TLocalFacts facts;
  facts.Compared =
      CompareLocalFile(rules, 2000, 10, 0x20, true, true, 1000, 0x20, [] { return 10; }, {});
  EXPECT_EQ(DecideLocalFile(facts).Action, TCopyAction::Copy);
  // Equal times and sizes leave only the attributes, 0x21 against 0x20, so the file is not copied
  // again.
  facts.Compared =
      CompareLocalFile(rules, 1000, 10, 0x21, true, true, 1000, 0x20, [] { return 10; }, {});
  EXPECT_EQ(DecideLocalFile(facts).Action, TCopyAction::SetAttributes);
}

// The same for a file of an FTP destination: its other forms are looked
// for on the server once the new copy stands, and deleted there.
TEST(FileCompare, FtpDecisionPerFile) {
  using A = TCopyAction;
  using R = TSkipReason;
  // All five bits, 31. A row takes out the form just uploaded, for example 31 without Gz is 27,
  // because deleting that one would remove the new copy itself.
  constexpr quint8 all = Plain | Enc | Gz | Gze | Zip;
  const struct {
    const char *name;
    bool selected;
    qint32 state;
    // Security copies protect only an existing copy of the same form. Other forms are deleted even
    // when security is set, unlike on a local destination, where they become security copies.
    bool exists, security;
    const char *packing;
    TCopyDecision decision;
  } cases[] = {
      {"new: uploaded, the other forms go after", true, csMissing, false, false, "",
       Decision(A::Copy, R::None, false, true, false, all & ~Plain)},
      {"over its copy: replaced", true, csTimeDiffers, true, false, ".gz",
       Decision(A::Copy, R::None, false, true, false, all & ~Gz)},
      {"over its copy, security copies: replaced through one", true, csTimeDiffers, true, true,
       ".zip", Decision(A::Copy, R::None, true, true, false, all & ~Zip)},
      {"new, security copies: nothing to keep", true, csMissing, false, true, ".gze",
       Decision(A::Copy, R::None, false, true, false, all & ~Gze)},
      {"same time: up to date", false, csSameTime, true, true, ".enc",
       Decision(A::UpToDate, R::Unchanged)},
      {"no archive bit: skipped for it", false, csArchiveBit, true, false, "",
       Decision(A::UpToDate, R::ArchiveBitNotSet)},
      {"only archive bits, not there: up to date", false, csMissing, false, false, "",
       Decision(A::UpToDate, R::Unchanged)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TCompareResult r;
    r.Selected = c.selected;
    r.CompareState = c.state;
    // The server is not searched before the decision: it lists each form that could be there,
    // derived from the packing extension alone.
    EXPECT_EQ(DecideFtpFile(r, c.exists, c.security, QLatin1String(c.packing)), c.decision);
  }
  // The forms are those of the packing extensions.
  for (qsizetype i = 0; i < CopyFormCount; ++i)
    EXPECT_EQ(CopyFormBit(QLatin1String(CopyFormSuffixes[i])), 1u << i) << i;
  // The first argument outranks the other two: with all three set the form is Zip, and without the
  // first it is Gze.
  EXPECT_EQ(CopyFormBit(PackingExtension(true, true, true)), Zip);
  EXPECT_EQ(CopyFormBit(PackingExtension(false, true, true)), Gze);
  EXPECT_EQ(CopyFormBit(PackingExtension(false, false, false)), Plain);
}
