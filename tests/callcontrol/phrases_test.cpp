#include "callcontrol/phrases.h"

#include <gtest/gtest.h>

#include <climits>

#include "../support/text.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/timezone.h"

namespace {

struct phrases : ::testing::Test {
  void SetUp() override {
    settings_assign_defaults();
    audio("en");
  }
  void TearDown() override { audio("en"); }
  static void audio(const char* language) {
    set_setting(setting_language_audio, str(language), false);
  }
};

struct text_case {
  const char* in;
  const char* out;
};

TEST_F(phrases, spelling_names_each_speakable_character) {
  const text_case cases[] = {
      {"12#", "$a/bi_1.wav $a/bi_2.wav $a/bi_pound.wav"},
      {"1a2", "$a/bi_1.wav $a/bi_2.wav"},
      {" 1 2 ", "$a/bi_1.wav $a/bi_2.wav"},
      {"+-.*", "$a/bi_plus.wav $a/bi_minus.wav $a/bi_dot.wav $a/bi_star.wav"},
      {"", ""},
      {"abc", ""},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(s(spell_digits(str(c.in))), c.out) << c.in;
  EXPECT_FALSE(is_speakable(str("")));
  EXPECT_TRUE(is_speakable(str("+49.5")));
  EXPECT_FALSE(is_speakable(str("12a")));
  EXPECT_TRUE(is_speakable(str("*#09")));
}

TEST_F(phrases, phone_numbers_are_read_in_groups) {
  const text_case cases[] = {
      {"12125551234",
       "$a/bi_1.wav $a/bi_2.wav $a/bi_1.wav $a/bi_2.wav space10 "
       "$a/bi_5.wav $a/bi_5.wav $a/bi_5.wav space10 "
       "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav $a/bi_4.wav"},
      {"21234567890",
       "$a/bi_2.wav $a/bi_1.wav $a/bi_2.wav space10 "
       "$a/bi_3.wav $a/bi_4.wav $a/bi_5.wav space10 "
       "$a/bi_6.wav $a/bi_7.wav $a/bi_8.wav space10 $a/bi_9.wav $a/bi_0.wav"},
      {"12345678",
       "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav space10 "
       "$a/bi_4.wav $a/bi_5.wav $a/bi_6.wav space10 $a/bi_7.wav $a/bi_8.wav"},
      {"1234", "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav $a/bi_4.wav"},
      {"", ""},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(s(say_phone_number(str(c.in))), c.out) << c.in;
}

TEST_F(phrases, key_prompts) {
  EXPECT_EQ(s(press_digit_prompt(0)), "$a/bi_press_0.wav");
  EXPECT_EQ(s(press_digit_prompt(9)), "$a/bi_press_9.wav");
  EXPECT_EQ(s(press_digit_prompt(10)), "");
  EXPECT_EQ(s(press_digit_prompt(-1)), "");
  EXPECT_EQ(s(say_press_key(str("5"))), "$a/bi_press_5.wav");
  EXPECT_EQ(s(say_press_key(str("*"))), "$a/bi_press_star.wav");
  EXPECT_EQ(s(say_press_key(str("#"))), "$a/bi_press_pound.wav");
  EXPECT_EQ(s(say_press_key_lang(str("#"), str("de"))),
            "audio_de/bi_press_pound.wav");
  EXPECT_EQ(s(say_press_key_lang(str("3"), str("fr"))),
            "audio_fr/bi_press_3.wav");
}

struct number_case {
  int n;
  const char* english;
  const char* german;  // nullptr: the same as in English
};

TEST_F(phrases, numbers_in_both_orders_of_tens) {
  const number_case cases[] = {
      {0, "$a/bi_0.wav", nullptr},
      {23, "$a/bi_23.wav", nullptr},
      {24, "$a/bi_20.wav $a/bi_4.wav",
       "$a/bi_4.wav $a/mb_and.wav $a/bi_20.wav"},
      // 0 to 23 are one file each in both orders; the German unit one
      // first shows from 31 on.
      {21, "$a/bi_21.wav", nullptr},
      {31, "$a/bi_30.wav $a/bi_1.wav",
       "$a/bi_1n.wav $a/mb_and.wav $a/bi_30.wav"},
      {30, "$a/bi_30.wav", nullptr},
      {100, "$a/bi_100.wav", nullptr},
      {234, "$a/bi_2.wav $a/bi_100.wav $a/bi_30.wav $a/bi_4.wav",
       "$a/bi_2.wav $a/bi_100.wav $a/bi_4.wav $a/mb_and.wav $a/bi_30.wav"},
      {305, "$a/bi_3.wav $a/bi_100.wav $a/bi_5.wav", nullptr},
      {1000, "$a/bi_1.wav $a/bi_1000.wav", nullptr},
      {2000, "$a/bi_2000.wav", nullptr},
      {2024, "$a/bi_2000.wav $a/bi_20.wav $a/bi_4.wav",
       "$a/bi_2000.wav $a/bi_4.wav $a/mb_and.wav $a/bi_20.wav"},
      {2098, "$a/bi_2000.wav $a/bi_90.wav $a/bi_8.wav",
       "$a/bi_2000.wav $a/bi_8.wav $a/mb_and.wav $a/bi_90.wav"},
      {2099, "$a/bi_2.wav $a/bi_1000.wav $a/bi_90.wav $a/bi_9.wav",
       "$a/bi_2.wav $a/bi_1000.wav $a/bi_9.wav $a/mb_and.wav $a/bi_90.wav"},
      {1999,
       "$a/bi_1.wav $a/bi_1000.wav $a/bi_9.wav $a/bi_100.wav $a/bi_90.wav "
       "$a/bi_9.wav",
       "$a/bi_1.wav $a/bi_1000.wav $a/bi_9.wav $a/bi_100.wav $a/bi_9.wav "
       "$a/mb_and.wav $a/bi_90.wav"},
      {999999,
       "$a/bi_9.wav $a/bi_100.wav $a/bi_90.wav $a/bi_9.wav $a/bi_1000.wav "
       "$a/bi_9.wav $a/bi_100.wav $a/bi_90.wav $a/bi_9.wav",
       "$a/bi_9.wav $a/bi_100.wav $a/bi_9.wav $a/mb_and.wav $a/bi_90.wav "
       "$a/bi_1000.wav $a/bi_9.wav $a/bi_100.wav $a/bi_9.wav $a/mb_and.wav "
       "$a/bi_90.wav"},
      {1000000, "", nullptr},
      {-5, "$a/bi_minus.wav $a/bi_5.wav", nullptr},
      {INT_MIN, "", nullptr},
  };
  for (const number_case& c : cases) {
    audio("en");
    EXPECT_EQ(s(say_number(c.n)), c.english) << c.n;
    audio("de");
    EXPECT_EQ(s(say_number(c.n)), c.german ? c.german : c.english) << c.n;
  }
}

TEST_F(phrases, decimal_amounts) {
  EXPECT_EQ(say_decimal(str("7")), say_number(7));
  EXPECT_EQ(say_decimal(str(".5")), say_number(5));
  const text_case cases[] = {
      {"3.5", "$a/bi_3.wav $a/bi_dot.wav $a/bi_5.wav"},
      {"25.10", "$a/bi_20.wav $a/bi_5.wav $a/bi_dot.wav $a/bi_10.wav"},
      // The leading zero changes the amount: it is spoken.
      {"3.05", "$a/bi_3.wav $a/bi_dot.wav $a/bi_0.wav $a/bi_5.wav"},
      {"3.005",
       "$a/bi_3.wav $a/bi_dot.wav $a/bi_0.wav $a/bi_0.wav $a/bi_5.wav"},
      {"3.00", "$a/bi_3.wav $a/bi_dot.wav $a/bi_0.wav"},
      {"-2.50", "$a/bi_minus.wav $a/bi_2.wav $a/bi_dot.wav $a/bi_50.wav"},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(s(say_decimal(str(c.in))), c.out) << c.in;
}

TEST_F(phrases, clock_times) {
  struct time_case {
    const char* text;
    const char* language;
    const char* out;
  } cases[] = {
      {"0:00", "en", "$a/bi_12.wav $a/bi_oclock.wav $a/bi_am.wav"},
      {"12:00", "en", "$a/bi_12.wav $a/bi_oclock.wav $a/bi_pm.wav"},
      {"11:59", "en", "$a/bi_11.wav $a/bi_50.wav $a/bi_9.wav $a/bi_am.wav"},
      {"13:07", "en", "$a/bi_1.wav $a/bi_0.wav $a/bi_7.wav $a/bi_pm.wav"},
      {"7:30", "de", "$a/bi_7.wav $a/bi_oclock.wav $a/bi_30.wav"},
      {"14:05", "de", "$a/bi_14.wav $a/bi_oclock.wav $a/bi_5.wav"},
      {"0:00", "de", "$a/bi_0.wav $a/bi_oclock.wav"},
  };
  for (const time_case& c : cases)
    EXPECT_EQ(s(say_time(str(c.text), str(c.language))), c.out)
        << c.text << " " << c.language;
}

TEST_F(phrases, tens_order_follows_the_system_setting_not_the_clock_language) {
  audio("de");
  EXPECT_EQ(s(say_time(str("9:27"), str("en"))),
            "$a/bi_9.wav $a/bi_7.wav $a/mb_and.wav $a/bi_20.wav $a/bi_am.wav");
  audio("en");
  EXPECT_EQ(s(say_time(str("9:27"), str("de"))),
            "$a/bi_9.wav $a/bi_oclock.wav $a/bi_20.wav $a/bi_7.wav");
}

struct date_times : phrases {
  void SetUp() override {
    phrases::SetUp();
    timezones_parse(
        str("<timezones><zone name=\"Test/Minus5\"><gmt_offset>-18000"
            "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
  }
  static time_ms at(uint64_t seconds) { return time_ms(seconds * 1000); }
  static std::string say(uint64_t stamp, uint64_t now,
                         const char* zone = "GMT") {
    return s(say_date_time(at(stamp), at(now), str("en"), str(zone)));
  }
};

constexpr uint64_t mar10_1530 = 1773156600;  // 2026-03-10 15:30 UTC
constexpr uint64_t mar09_0905 = 1773047100;
constexpr uint64_t dec31_2000 = 1767211200;  // 2025-12-31 20:00 UTC
constexpr uint64_t jan01_1000 = 1767261600;  // 2026-01-01 10:00 UTC
constexpr uint64_t feb14_0800 = 1771056000;
constexpr uint64_t mar10_0200 = 1773108000;
constexpr uint64_t mar10_0600 = 1773122400;

TEST_F(date_times, relative_to_now) {
  EXPECT_EQ(say(mar10_1530 - 3600, mar10_1530),
            "$a/bi_today.wav $a/bi_2.wav $a/bi_30.wav $a/bi_pm.wav");
  EXPECT_EQ(say(mar09_0905, mar10_1530),
            "$a/bi_yesterday.wav $a/bi_9.wav $a/bi_0.wav $a/bi_5.wav "
            "$a/bi_am.wav");
  EXPECT_EQ(say(dec31_2000, jan01_1000),
            "$a/bi_dec.wav $a/bi_31th.wav $a/bi_2000.wav $a/bi_20.wav "
            "$a/bi_5.wav space10 $a/bi_8.wav $a/bi_oclock.wav $a/bi_pm.wav");
  EXPECT_EQ(say(feb14_0800, mar10_1530),
            "$a/bi_feb.wav $a/bi_14th.wav space10 $a/bi_8.wav "
            "$a/bi_oclock.wav $a/bi_am.wav");
}

TEST_F(date_times, the_day_is_taken_in_the_given_zone) {
  // 02:00 and 06:00 UTC are one day in GMT, two days five hours west.
  EXPECT_EQ(say(mar10_0200, mar10_0600, "GMT"),
            "$a/bi_today.wav $a/bi_2.wav $a/bi_oclock.wav $a/bi_am.wav");
  EXPECT_EQ(say(mar10_0200, mar10_0600, "Test/Minus5"),
            "$a/bi_yesterday.wav $a/bi_9.wav $a/bi_oclock.wav $a/bi_pm.wav");
  EXPECT_EQ(s(say_date_time(at(mar10_0200), at(mar10_0600), str("de"),
                            str("Test/Minus5"))),
            "$a/bi_yesterday.wav $a/bi_21.wav $a/bi_oclock.wav");
}

}  // namespace
