#include "packing/series_plan.h"

#include <algorithm>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/free_entry_runs.h"
#include "packing/plan_candidates.h"
#include "packing/plan_within_entries.h"
#include "packing/series_exact.h"
#include "packing/series_forecast.h"
#include "packing/series_table.h"
#include "settings/run_state.h"

namespace {

// The plans of rows looked at, those whose rest needs the fewest disks at least first.
constexpr size_t rowPlansCounted = 16;
constexpr uint32_t manyDisks = 0xFFFE;

struct SeriesPlan {
  std::vector<uint16_t> files;  // last in table order first
  uint32_t clusters = 0;
  uint32_t disks = 0;  // this disk and the forecast after it
};

SeriesPlan planOf(std::vector<uint16_t> files) {
  SeriesPlan plan;
  for (uint16_t file : files) plan.clusters += fileTable[file].clusters;
  plan.files = std::move(files);
  return plan;
}

std::vector<uint16_t> chainFiles(uint16_t capacity) {
  std::vector<uint16_t> files;
  for (uint16_t at = capacity; at > 0 && lastFile[at] != 0; at = restCapacity[at]) {
    files.push_back(lastFile[at]);
  }
  return files;
}

std::vector<uint16_t> fileNumbers(const std::vector<PlanFile>& plan) {
  std::vector<uint16_t> files;
  for (const PlanFile& file : plan) files.push_back(file.file);
  return files;
}

// The order of the plan: from the last file in table order on, the set whose file comes
// earlier first.
bool earlierInPriority(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  for (size_t n = 0; n < a.size() && n < b.size(); ++n) {
    if (a[n] != b[n]) return a[n] < b[n];
  }
  return a.size() < b.size();
}

bool better(const SeriesPlan& a, const SeriesPlan& b) {
  if (a.disks != b.disks) return a.disks < b.disks;
  if (a.clusters != b.clusters) return a.clusters > b.clusters;
  return earlierInPriority(a.files, b.files);
}

// The disks a plan leaves for the policies, or most + 1.
uint32_t disksAfter(const SeriesForecast& forecast, std::vector<uint8_t>& taken,
                    const SeriesPlan& plan, uint32_t most) {
  for (uint16_t file : plan.files) taken[file] = 1;
  uint32_t disks = disksForRest(forecast, taken, most);
  for (uint16_t file : plan.files) taken[file] = 0;
  return disks;
}

// The entries a first-fit order's first disk may take: the run of a fresh disk, or on a disk of
// several runs the entries any set is sure to find.
uint16_t firstDiskEntries(const std::vector<PlanFile>& files, const std::vector<uint16_t>& runs) {
  if (runs.size() == 1) return runs.front();
  uint16_t most = 1;
  for (const PlanFile& file : files) most = std::max(most, file.entries);
  return rootEntryBudget(runs, most);
}

void writeChainOf(uint16_t capacity, const SeriesPlan& plan) {
  std::vector<PlanFile> files;
  for (uint16_t file : plan.files) files.push_back({file, fileTable[file].clusters, 0});
  writePlanChain(capacity, files);
}

// The plan of this disk within `runs`, the disks to come taken as `blank` ones.
void planSeriesDiskWithin(const PlanProgress& progress, const std::vector<PlanFile>& files,
                          const std::vector<uint16_t>& runs, bool literalPlaces,
                          const std::vector<SeriesFile>& table, BlankDisk blank) {
  const uint16_t capacity = planCapacity();

  // The candidates of this disk: those it may take, each within its longest run.
  std::vector<PlanFile> here;
  for (const PlanFile& file : files) {
    if (file.clusters != 0 && file.entries <= longestRun(runs)) here.push_back(file);
  }
  if (std::optional<ExactSeriesPlan> exact = exactSeriesPlan(table, blank, here, capacity, runs)) {
    disksAfterThis = static_cast<uint16_t>(exact->disksAfter);
    if (!literalPlaces || exact->files != chainFiles(capacity)) {
      writeChainOf(capacity, planOf(std::move(exact->files)));
    }
    return;
  }
  const SeriesForecast forecast = makeSeriesForecast(table, blank);
  const SeriesNeeds needs = pendingNeeds(table, blank);
  std::vector<uint8_t> taken(fileCount + 1u, 0);
  SeriesPlan literal =
      planOf(literalPlaces ? chainFiles(capacity)
                           : fileNumbers(planForRuns(progress, files, capacity, runs)));
  // The fullest plan of every count of entries, from one row of sums for each.
  std::vector<SeriesPlan> rowPlans;
  {
    // Stopping once the top row is exactly full: no plan is fuller and takes more entries.
    EntryRows rows = makeEntryRows(capacity, runEntries(runs), rootPlanMemory);
    addToRows(rows, here, 0, longestRun(runs), progress, rows.count - 1);
    for (int entries = 1; entries < rows.count; ++entries) {
      std::vector<PlanFile> plan = planOfRow(rows, entries);
      if (plan.empty() || !placesFirstFit(entriesInTableOrder(plan), runs)) continue;
      rowPlans.push_back(planOf(fileNumbers(plan)));
    }
  }
  literal.disks = 1 + disksAfter(forecast, taken, literal, manyDisks);

  // The others count only when they need fewer disks than the literal plan's policies, or as
  // few as the best so far.
  SeriesPlan best;
  bool found = false;
  auto consider = [&](const SeriesPlan& plan) {
    if (literal.disks < 2) return;  // the literal plan takes everything
    uint32_t most = literal.disks - 2;
    if (found) most = std::min(most, best.disks - 1);
    SeriesPlan counted = plan;
    counted.disks = 1 + disksAfter(forecast, taken, plan, most);
    if (counted.disks > most + 1) return;
    if (!found || better(counted, best)) {
      best = std::move(counted);
      found = true;
    }
  };
  for (std::vector<uint16_t>& disk :
       firstDisksOfPolicies(forecast, here, capacity, firstDiskEntries(here, runs), needs)) {
    consider(planOf(std::move(disk)));
  }
  // The plans of rows by the least disks their rest needs, the fuller first among equals.
  auto leastWith = [&](const SeriesPlan& plan) {
    SeriesNeeds rest = needs;
    for (uint16_t file : plan.files) {
      const SeriesFile& entry = table[file - 1u];
      if (!entry.pending || !fitsBlankDisk(entry, blank)) continue;
      rest.clusters -= entry.clusters;
      rest.entries -= entry.entries;
    }
    return 1 + leastDisks(rest, blank);
  };
  std::vector<std::pair<uint32_t, size_t>> byLeast;
  for (size_t n = 0; n < rowPlans.size(); ++n) byLeast.push_back({leastWith(rowPlans[n]), n});
  std::sort(byLeast.begin(), byLeast.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return rowPlans[a.second].clusters > rowPlans[b.second].clusters;
  });
  for (size_t n = 0; n < byLeast.size() && n < rowPlansCounted; ++n) {
    uint32_t bound = found ? best.disks : literal.disks - 1;
    if (byLeast[n].first > bound) break;
    consider(rowPlans[byLeast[n].second]);
  }

  const SeriesPlan* chosen = &literal;
  if (found && best.disks < literal.disks) {
    // The literal planner's own count of the literal plan's rest decides.
    std::vector<SeriesFile> after = table;
    std::vector<uint16_t> places;
    for (uint16_t file : literal.files) places.push_back(static_cast<uint16_t>(file - 1));
    copyOffAndReorder(after, places);
    uint32_t literalRest = literalDisks(after, blank, best.disks - 1);
    if (1 + literalRest <= best.disks) {
      literal.disks = 1 + literalRest;
    } else {
      chosen = &best;
    }
  }
  disksAfterThis = static_cast<uint16_t>(std::min<uint32_t>(chosen->disks - 1, manyDisks));
  if (chosen != &literal) {
    writeChainOf(capacity, best);
  } else if (!literalPlaces) {
    writeChainOf(capacity, literal);
  }
}

// The disks the root entries of the pending files need at least, on blank disks of `entries`.
uint32_t disksByEntries(const std::vector<SeriesFile>& table, BlankDisk blank) {
  return leastDisks({0, pendingNeeds(table, blank).entries}, blank);
}

}  // namespace

void planSeriesDisk(const PlanProgress& progress, const std::vector<PlanFile>& files,
                    const std::vector<uint16_t>& runs, bool literalPlaces) {
  const BlankDisk blank{tableCapacity(blankDiskClusters),
                        blankDiskRootEntries};
  const std::vector<SeriesFile> table = seriesTableOfFiles();
  const BlankDisk full{blank.clusters, static_cast<uint16_t>(blank.entries + 1)};
  // The disks keep their end marks unless their entries would then need more disks.
  if (!endMarkKept || runs.empty() || disksByEntries(table, blank) <= disksByEntries(table, full)) {
    planSeriesDiskWithin(progress, files, runs, literalPlaces, table, blank);
    return;
  }
  // This disk takes its end mark's entry only where keeping it needs more disks, the later
  // disks counted with theirs: so only the disks that need the entry take it.
  const uint16_t capacity = planCapacity();
  const std::vector<uint16_t> literal = chainFiles(capacity);
  planSeriesDiskWithin(progress, files, runs, literalPlaces, table, full);
  const SeriesPlan kept = planOf(chainFiles(capacity));
  const uint16_t keptAfter = disksAfterThis;
  writeChainOf(capacity, planOf(literal));
  std::vector<uint16_t> fullRuns = runs;
  ++fullRuns.back();
  planSeriesDiskWithin(progress, files, fullRuns, literalPlaces, table, full);
  if (keptAfter <= disksAfterThis) {
    writeChainOf(capacity, kept);
    disksAfterThis = keptAfter;
  }
}

uint16_t forecastDisks(uint16_t clusters, uint16_t rootEntries) {
  const BlankDisk disk{tableCapacity(clusters), rootEntries};
  std::vector<SeriesFile> table = seriesTableOfFiles();
  if (std::optional<uint32_t> exact = exactDisks(table, disk)) {
    return static_cast<uint16_t>(*exact);
  }
  copyOffAndReorder(table, {});  // the order the next run plans in
  const SeriesForecast forecast = makeSeriesForecast(table, disk);
  std::vector<uint8_t> taken(fileCount + 1u, 0);
  uint32_t disks = disksForRest(forecast, taken, manyDisks);
  if (disks > 0) disks = std::min(disks, literalDisks(table, disk, disks - 1));
  return static_cast<uint16_t>(disks);
}
