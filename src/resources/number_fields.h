// Every number field of the module's dialogs and pages with its rule (framework/ui/number_fields.h): how
// many decimals and integer digits it is typed with, the values it holds, what an empty field means and
// how its value is kept. A window reads each of its number fields by this table, and the settings load
// holds a value written into the file by hand to the rule of the field that gives it.
#pragma once

#include <vector>

#include "framework/ui/number_fields.h"

// The whole table, in the order of the templates and of their fields.
const std::vector<NUMBER_FIELD>& NumberFields();
// The number fields of one template, in their order on it.
std::vector<NUMBER_FIELD> NumberFieldsOf(int templateId);
// The field of the template with that id; a field no template has (a field that refuses every text) when
// the table has none.
const NUMBER_FIELD& NumberFieldOf(int templateId, int id);
