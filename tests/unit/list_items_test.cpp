// The list box's item store against a plain vector doing the same, over
// enough items that blocks and chunks split and empty in every way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/collation.h"
#include "platform/core/window.h"

namespace {

using platform::CompareListText;
using platform::ListItems;

void ExpectSame(const ListItems& items, const std::vector<std::string>& model) {
  ASSERT_EQ(items.Count(), static_cast<int>(model.size()));
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(items.At(static_cast<int>(i)), model[i]) << i;
}

// Where the platform's sorted list puts name among the model's items.
int PlaceIn(const std::vector<std::string>& model, const std::string& name) {
  const auto before = [&](const std::string& item) { return CompareListText(item, name) < 0; };
  const auto notAfter = [&](const std::string& item) { return CompareListText(item, name) <= 0; };
  const int firstEqual =
      static_cast<int>(std::partition_point(model.begin(), model.end(), before) - model.begin());
  const int endEqual =
      static_cast<int>(std::partition_point(model.begin(), model.end(), notAfter) - model.begin());
  if (firstEqual == endEqual) return firstEqual;
  return platform::SortedInsertPlace(static_cast<int>(model.size()), firstEqual, endEqual);
}

// Names as a sorted list meets them: runs in order that interleave, single
// names anywhere, repeats and names that differ only in case.
std::vector<std::string> MixedNames(int count, std::mt19937& random) {
  std::vector<std::string> names;
  const int runs = 5;
  for (int i = 0; names.size() < static_cast<size_t>(count); ++i) {
    names.push_back("run" + std::to_string(i % runs) + "_" + std::to_string(100000 + i / runs) + ".tga");
    if (i % 7 == 0) names.push_back("x" + std::to_string(random() % 100000) + ".tga");
    if (i % 11 == 0) names.push_back(names[random() % names.size()]);
    if (i % 13 == 0)
      names.push_back("RUN" + std::to_string(random() % runs) + "_" + std::to_string(i) + ".TGA");
    if (i % 500 == 0) names.push_back(std::string(300 + random() % 600, 'a' + static_cast<char>(i % 26)));
  }
  return names;
}

TEST(ListItemsStore, SortedAddsFindThePlatformsPlaceAndReadBackInOrder) {
  std::mt19937 random(7);
  ListItems items;
  std::vector<std::string> model;
  for (const std::string& name : MixedNames(20000, random)) {
    const int expected = PlaceIn(model, name);
    const int position = items.SortedPosition(name);
    ASSERT_EQ(position, expected) << name;
    items.Insert(position, name);
    model.insert(model.begin() + expected, name);
    const int probe = static_cast<int>(random() % model.size());
    ASSERT_EQ(items.At(probe), model[static_cast<size_t>(probe)]);
  }
  ExpectSame(items, model);

  // Names taken out anywhere, the last of a block among them, while others go in.
  const auto more = MixedNames(8000, random);
  for (size_t k = 0; k < more.size(); ++k) {
    const size_t index = random() % model.size();
    items.Erase(static_cast<int>(index));
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    const std::string& name = more[k];
    const int expected = PlaceIn(model, name);
    const int position = items.SortedPosition(name);
    ASSERT_EQ(position, expected) << name;
    items.Insert(position, name);
    model.insert(model.begin() + expected, name);
  }
  ExpectSame(items, model);

  // Emptied from the top, as Clear List does, with a look at the new first item each time.
  while (!model.empty()) {
    items.Erase(0);
    model.erase(model.begin());
    if (!model.empty()) {
      ASSERT_EQ(items.At(0), model.front());
    }
  }
  EXPECT_EQ(items.Count(), 0);
  items.Insert(0, "again.tga");
  ExpectSame(items, {"again.tga"});
}

TEST(ListItemsStore, InsertsAndErasesAnywhereKeepEveryItemInItsPlace) {
  std::mt19937 random(11);
  ListItems items;
  std::vector<std::string> model;
  for (int step = 0; step < 60000; ++step) {
    const int count = static_cast<int>(model.size());
    const unsigned kind = random() % 10;
    if (kind < 6 || count == 0) {
      // Appends, the front and anywhere in between.
      const int index = kind == 0 ? count : kind == 1 ? 0 : static_cast<int>(random() % (count + 1));
      const std::string text = "item" + std::to_string(step) + std::string(random() % 40, '#');
      items.Insert(index, text);
      model.insert(model.begin() + index, text);
    } else {
      const int index = kind < 8 ? 0 : static_cast<int>(random() % count);
      items.Erase(index);
      model.erase(model.begin() + index);
    }
    if (step % 97 == 0 && !model.empty()) {
      const int probe = static_cast<int>(random() % model.size());
      ASSERT_EQ(items.At(probe), model[static_cast<size_t>(probe)]) << step;
    }
  }
  ExpectSame(items, model);
  EXPECT_EQ(items.At(0).data()[items.At(0).size()], '\0');
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
}

}  // namespace
