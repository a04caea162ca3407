/*
 * Answers the record code's questions about a client by passing each getter on to the margin row
 * it was built with. Nothing is copied or cached here, so two reads may differ if the row changes
 * between them, and the row must outlive this object because only a reference to it is held.
 */
#include "model/margin_row_values.h"

#include "model/margin_row.h"

std::string CVantrel_MarginRowDBValues::GetFirmCode() const { return m_row.GetFirmCode(); }
std::string CVantrel_MarginRowDBValues::GetClientCode() const { return m_row.GetClientCode(); }
int CVantrel_MarginRowDBValues::GetMarketType() const { return m_row.GetMarketType(); }
int CVantrel_MarginRowDBValues::GetClientType() const { return m_row.GetClientType(); }
int CVantrel_MarginRowDBValues::GetRowKind() const { return m_row.GetRowKind(); }
std::string CVantrel_MarginRowDBValues::GetLinkedCode() const { return m_row.GetLinkedCode(); }
int CVantrel_MarginRowDBValues::GetKind() const { return m_row.GetKind(); }
double CVantrel_MarginRowDBValues::GetSpotAssets() const { return m_row.GetSpotAssets(); }
double CVantrel_MarginRowDBValues::GetSpotStartMargin() const { return m_row.GetSpotStartMargin(); }
double CVantrel_MarginRowDBValues::GetSpotMinMargin() const { return m_row.GetSpotMinMargin(); }
double CVantrel_MarginRowDBValues::GetSpotMargin() const { return m_row.GetSpotMargin(); }
// The two sides use different words here: what the records call the level 0 limit is the row's
// corrected margin.
double CVantrel_MarginRowDBValues::GetSpotLevel0Limit() const { return m_row.GetSpotCorrectedMargin(); }
double CVantrel_MarginRowDBValues::GetSpotValue5() const { return m_row.GetSpotParam5(); }
double CVantrel_MarginRowDBValues::GetSpotValue6() const { return m_row.GetSpotParam6(); }
double CVantrel_MarginRowDBValues::GetSpotValue43() const { return m_row.GetSpotParam43(); }
double CVantrel_MarginRowDBValues::GetSpotValue44() const { return m_row.GetSpotParam44(); }
double CVantrel_MarginRowDBValues::GetSpotNcr1() const { return m_row.GetSpotNcr1(); }
// Answered from the row's parameter 82, not from a second field of the NCR1 kind.
double CVantrel_MarginRowDBValues::GetSpotNcr2() const { return m_row.GetSpotParam82(); }
bool CVantrel_MarginRowDBValues::GetHostParam36Flag() const { return m_row.IsQualifiedClient(); }
// The row's second argument is fixed to false, so users of this interface cannot choose it.
double CVantrel_MarginRowDBValues::GetValue(int riskParam) const { return m_row.GetValue(riskParam, false); }
int CVantrel_MarginRowDBValues::GetDerivativesLevel(int levelSet, bool restrict) const {
    return m_row.GetDerivativesLevel(levelSet, restrict);
}
double CVantrel_MarginRowDBValues::GetSumValue() const { return m_row.GetSumValue(); }
double CVantrel_MarginRowDBValues::GetGrossLimitOfClient() const { return m_row.GetGrossLimitOfClient(); }
