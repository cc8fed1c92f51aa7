#include "settings/autosave.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/errors.h"
#include "settings/preferences.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testkit::slurp;
using testkit::TempFolder;

// Runs timer calls when the test moves its time forward.
class ManualScheduler : public Scheduler {
 public:
  Id after(int ms, std::function<void()> fn) override {
    calls_[next_] = {now_ + ms, std::move(fn)};
    return next_++;
  }
  void cancel(Id id) override { calls_.erase(id); }
  void advance(int ms) {
    const int until = now_ + ms;
    for (;;) {
      auto due = calls_.end();
      for (auto it = calls_.begin(); it != calls_.end(); ++it) {
        if (it->second.first <= until && (due == calls_.end() || it->second.first < due->second.first)) due = it;
      }
      if (due == calls_.end()) break;
      now_ = due->second.first;
      auto fn = std::move(due->second.second);
      calls_.erase(due);
      fn();
    }
    now_ = until;
  }
  std::size_t pending() const { return calls_.size(); }
  int now() const { return now_; }

 private:
  int now_ = 0;
  Id next_ = 1;
  std::map<Id, std::pair<int, std::function<void()>>> calls_;
};

class FakeForm : public SettingsForm {
 public:
  std::map<PacingSwitch, bool> switches{
      {PacingSwitch::breaks, false}, {PacingSwitch::slow, false}, {PacingSwitch::vary, false}};
  std::map<PacingEntry, std::string> texts{{PacingEntry::click_min, "3000"}, {PacingEntry::click_max, "5000"},
                                           {PacingEntry::seconds_min, "60"}, {PacingEntry::seconds_max, "180"},
                                           {PacingEntry::slow_rate, "1.0"},  {PacingEntry::rate_min, "3.0"},
                                           {PacingEntry::rate_max, "10.0"},  {PacingEntry::rate_interval, "3.0"}};
  Json preferences = preference_defaults();
  bool unreadable_switch = false;
  bool has_loop = true;
  int loop_saves = 0;
  std::function<void()> loop_failure;
  std::string break_hint = kBreakHintInitial;
  std::string settings_hint = kSettingsHintInitial;
  std::vector<int> saves_at;  // scheduler times of preference writes
  ManualScheduler* clock = nullptr;

  bool pacing_switch(PacingSwitch which) override {
    if (unreadable_switch) throw ValueError("expected boolean value");
    return switches.at(which);
  }
  std::string pacing_text(PacingEntry which) override { return texts.at(which); }
  Json preference_values() override {
    if (clock) saves_at.push_back(clock->now());
    return preferences;
  }
  bool has_loop_settings() override { return has_loop; }
  void save_loop_settings() override {
    ++loop_saves;
    if (loop_failure) loop_failure();
  }
  void set_break_hint(const std::string& text) override { break_hint = text; }
  void set_settings_hint(const std::string& text) override { settings_hint = text; }
};

struct Fixture {
  TempFolder dir{"corv-settings"};
  FakeForm form;
  ManualScheduler scheduler;
  SettingsSaver saver{form, scheduler, dir.file("Corvelle Preferences.json"), dir.file("Corvelle Breaks.json")};
  Fixture() { form.clock = &scheduler; }
};

TEST(ReadBreakSettings, ConversionsAndChecks) {
  FakeForm form;
  const BreakConfig c = read_break_settings(form);
  EXPECT_EQ(c.click_min, 3000);
  EXPECT_FALSE(c.slow_rate.is_integer());
  const struct {
    PacingEntry field;
    const char* text;
    const char* error;
  } cases[] = {
      {PacingEntry::click_min, " 3000 ", nullptr},
      {PacingEntry::slow_rate, ".5", nullptr},
      {PacingEntry::rate_max, "+1e1", nullptr},
      {PacingEntry::click_min, "3000.5", kPacingNotNumbers},
      {PacingEntry::click_min, "", kPacingNotNumbers},
      {PacingEntry::click_max, "3e3", kPacingNotNumbers},
      {PacingEntry::rate_min, "", kPacingNotNumbers},
      {PacingEntry::rate_min, "fast", kPacingNotNumbers},
      {PacingEntry::slow_rate, "nan", kPacingFinite},
      {PacingEntry::rate_interval, "1e400", kPacingFinite},
      {PacingEntry::click_max, "99999999999999999999", kPacingClicks},
      {PacingEntry::click_min, "1", kPacingClicks},
  };
  for (const auto& k : cases) {
    FakeForm f;
    f.texts[k.field] = k.text;
    try {
      read_break_settings(f);
      EXPECT_EQ(k.error, nullptr) << pacing_name(k.field) << "=" << k.text;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), k.error ? k.error : "(valid)") << pacing_name(k.field) << "=" << k.text;
    }
  }
  FakeForm bad_switch;
  bad_switch.unreadable_switch = true;
  EXPECT_THROW(
      {
        try {
          read_break_settings(bad_switch);
        } catch (const ValueError& e) {
          EXPECT_STREQ(e.what(), kPacingNotNumbers);
          throw;
        }
      },
      ValueError);
}

TEST(SettingsSaver, TenChangesGiveOneSaveAfterTheLast) {
  Fixture f;
  for (int i = 0; i < 10; ++i) {
    f.saver.schedule_settings_save();
    EXPECT_EQ(f.form.settings_hint, kSettingsHintChanged);
    f.scheduler.advance(100);
  }
  EXPECT_TRUE(f.form.saves_at.empty());
  EXPECT_EQ(f.scheduler.pending(), 1u);
  f.scheduler.advance(1000);
  EXPECT_EQ(f.form.saves_at, std::vector<int>{900 + 500});
  EXPECT_EQ(f.form.loop_saves, 1);
  EXPECT_EQ(f.form.settings_hint, kSettingsHintSaved);
  EXPECT_FALSE(f.saver.save_timer());
  EXPECT_EQ(read_preferences(f.dir.file("Corvelle Preferences.json")), Preferences{});
  EXPECT_EQ(read_break_config(f.dir.file("Corvelle Breaks.json")).slow_rate.text(), "1.0");
}

TEST(SettingsSaver, DirectSaveReplacesThePendingOne) {
  Fixture f;
  f.saver.schedule_settings_save();
  f.scheduler.advance(200);
  f.saver.save_settings();
  EXPECT_EQ(f.form.saves_at, std::vector<int>{200});
  EXPECT_EQ(f.scheduler.pending(), 0u);
  f.scheduler.advance(2000);
  EXPECT_EQ(f.form.saves_at.size(), 1u);
}

TEST(SettingsSaver, PacingButtonLeavesThePendingSave) {
  Fixture f;
  f.saver.schedule_settings_save();
  f.saver.save_break_settings();
  EXPECT_EQ(f.form.break_hint, kBreakHintSaved);
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("Corvelle Breaks.json")));
  EXPECT_EQ(f.scheduler.pending(), 1u);
  f.scheduler.advance(500);
  EXPECT_EQ(f.form.saves_at.size(), 1u);

  f.form.texts[PacingEntry::click_min] = "1";
  f.form.switches[PacingSwitch::breaks] = false;
  f.saver.save_break_settings();
  EXPECT_EQ(f.form.break_hint,
            "Not saved: Clicks before break must be 2\u20131,000,000, with minimum no greater than maximum.");
}

TEST(SettingsSaver, FailuresListedInStepOrderAndStepsIndependent) {
  Fixture f;
  f.form.preferences["rate"] = "25";
  f.saver.save_settings();
  EXPECT_EQ(f.form.settings_hint,
            std::string("Not saved: Clicker: ") + "Use a rate of 1\u201320 double-click attempts per second.");
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("Corvelle Preferences.json")));
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("Corvelle Breaks.json")));
  EXPECT_EQ(f.form.loop_saves, 1);

  f.form.texts[PacingEntry::rate_min] = "x";
  f.form.loop_failure = [] { throw OsError("Disk full"); };
  f.saver.save_settings();
  EXPECT_EQ(f.form.settings_hint,
            "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second.; "
            "Pacing: Use whole numbers for break counts/durations and numbers for speeds.; Relisting: Disk full");

  f.form.preferences["rate"] = nullptr;
  f.form.texts[PacingEntry::rate_min] = "3";
  f.form.loop_failure = [] { throw TkError("can't read \"loop_price\""); };
  f.saver.save_settings();
  EXPECT_EQ(f.form.settings_hint,
            "Not saved: Clicker: Expected a number or a text.; Relisting: can't read \"loop_price\"");

  f.form.has_loop = false;
  f.form.preferences["rate"] = "3";
  f.saver.save_settings();
  EXPECT_EQ(f.form.settings_hint, kSettingsHintSaved);
  EXPECT_EQ(f.form.loop_saves, 3);

  // Another kind of failure ends the save at once.
  f.form.has_loop = true;
  f.form.loop_failure = [] { throw std::logic_error("bug"); };
  EXPECT_THROW(f.saver.save_settings(), std::logic_error);
}

}  // namespace
}  // namespace corv::settings
