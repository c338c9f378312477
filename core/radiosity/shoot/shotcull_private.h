// Between the enclosure and the marks of receiver culling (not exported).
#pragma once

// Decides the epoch of the marks for the element sizes in force; called
// before a shot's threads start, so that they only read it.
void shotCullSettleEpoch();
// Brings the hierarchy's counts of unsettled surfaces up to date (after a
// rebuild or a new epoch) before a culled shot walks it.
void shotCullPrepareSubtrees();
