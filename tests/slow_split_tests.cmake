# SPDX-License-Identifier: GPL-3.0-or-later
# Read by ctest in tests/split after the discovered engine tests are defined
# (a name that no longer exists is passed over): the cases that take a second
# or more also carry the label "slow".
set_tests_properties(
  SplitLarge.PartsMatchTheModel
  SplitParts.NumbersGrowPastFourDigits
  CompressedInput.SplitsAsItsTextWould
  CompressedInput.DamageFailsTheInputAndKeepsWhatWasWritten
  CompressedParts.LargePartsAreCompressedInPiecesAndKeptInOrder
  OnePart.SharesOfLinesAreThePartsOfTheWhole
  OnePart.SharesOfRecordsAreThePartsOfTheWhole
  PROPERTIES LABELS slow)
