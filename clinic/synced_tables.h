#pragma once

// Tells the framework about the clinic's synced tables: their definitions, the store's indexes
// and its drug catalogue backfill, the tables' names in the sync log, the numbers the service
// may replace and the table whose rows carry files. Runs at start, before the store opens
// (startClinic does it); a second call changes nothing.
void installClinicTables();
