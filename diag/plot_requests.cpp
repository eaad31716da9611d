// The diagnostic graph requests: the RD, DD, histogram and QQ plots inside
// the "DiagnosticPlots" group, the fit plot after it.
#include <cstring>

#include "diag/plot_data.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"

namespace {

// The second label of a graph request.
constexpr uint16_t akSecondLabel = akKey136;

HostString* literal(const char* s) { return hostStrLiteral(s, static_cast<int32_t>(std::strlen(s))); }

// A request's records: name, labels, template and data, then the dynamics.
struct Request {
  // The constructor takes 5 records and each dynamic 2, so seven dynamics fill 19 of the 20, as in
  // the fit plot and the projected RD plot. An eighth would need 21.
  MsgAttr rec[20];
  int32_t count = 0;

  // dataRef is passed on as the address of a one-element object list, so it must point at the
  // reference itself and not be the reference.
  Request(const char* name, HostString* label, HostString* second, const char* templ, void* const* dataRef) {
    rec[count++] = attrString(akName, literal(name));
    rec[count++] = attrString(akLabel, label);
    rec[count++] = attrString(akSecondLabel, second);
    rec[count++] = attrString(akTemplate, literal(templ));
    rec[count++] = attrObjectList(akGraphData, dataRef, 1);
  }
  // The name record must come directly before its value record. The value's key is overwritten
  // with akValue, which is why callers build their values with key 0.
  void dyn(const char* name, MsgAttr value) {
    rec[count++] = attrString(akDynName, literal(name));
    value.key = akValue;
    rec[count++] = value;
  }
  void send(void* manager) { zchecked(zmsgsend(manager, nullptr, omGraphRequest, count, rec)); }
};

// Puts a counted text, which needs no terminator, into the numbered message.
HostString* withText(int32_t number, const char* text, int32_t length) {
  return hostStrMsgArgs(724, number, {msgText(text, length)});
}

}  // namespace

void zplotrequests(ProcCtx* ctx, const PlotSummary* s) {
  void* const* data = &s->dataRef;
  // Any dropped count switches the RD and DD plots to their projected templates and adds the
  // nlevoff dynamic; the other plots do not depend on it.
  const bool projected = s->droppedCount > 0;
  MsgAttr group[] = {attrObject(akNewObject, nullptr), attrString(akName, literal("DiagnosticPlots")),
                     attrString(akLabel, hostStrMsg(724, 323)), attrBool(akKey1B3, false)};
  zchecked(zsendv(ctx->outManager, omOpenGroup, group));
  // The open call returns the new group object in the first attribute, so that record has to stay
  // first.
  void* groupObject = group[0].v.p;

  if (ctx->plotRD) {
    Request r("RDPlot", withText(319, s->respLabelText, s->respLabelLength), hostStrMsg(0, 315),
              projected ? "Vorn.Durafit.Graphics.RDPlotProjected" : "Vorn.Durafit.Graphics.RDPlot", data);
    // The limits are symmetric about zero: a cutoff of 2.5 is sent as 2.5 and -2.5.
    r.dyn("cutof1", attrDouble(0, s->cutoff));
    r.dyn("cutof2", attrDouble(0, -s->cutoff));
    r.dyn("nolie", attrInt(0, s->nolie));
    r.dyn("nlevr", attrInt(0, s->nlevr));
    if (projected) r.dyn("nlevoff", attrInt(0, s->nlevoff));
    r.dyn("_DEPLABEL", attrString(0, s->respLabel));
    r.dyn("_HASINSET", attrInt(0, ctx->rdInset));
    r.send(ctx->outManager);
  }
  if (ctx->plotDD) {
    Request r("DDPlot", hostStrMsg(0, 320), hostStrMsg(0, 316),
              projected ? "Vorn.Durafit.Graphics.DDPlotProjected" : "Vorn.Durafit.Graphics.DDPlot", data);
    r.dyn("cutlev", attrDouble(0, s->leverageCutoff));
    r.dyn("nolie", attrInt(0, s->nolie));
    r.dyn("nlevr", attrInt(0, s->nlevr));
    if (projected) r.dyn("nlevoff", attrInt(0, s->nlevoff));
    r.dyn("_HASINSET", attrInt(0, ctx->ddInset));
    r.send(ctx->outManager);
  }
  if (ctx->plotHist) {
    Request r("Histogram", withText(321, s->respLabelText, s->respLabelLength), hostStrMsg(0, 317), "Vorn.Durafit.Graphics.Histogram",
              data);
    // The dynamic carries the name RResidual as text, not the residual values; the QQ request does
    // the same.
    r.dyn("Residual", attrString(0, literal("RResidual")));
    r.dyn("_DEPLABEL", attrString(0, s->respLabel));
    r.send(ctx->outManager);
  }
  if (ctx->plotQQ) {
    Request r("QQPlot", withText(322, s->respLabelText, s->respLabelLength), hostStrMsg(0, 318), "Vorn.Durafit.Graphics.QQPlot", data);
    r.dyn("Residual", attrString(0, literal("RResidual")));
    r.dyn("_DEPLABEL", attrString(0, s->respLabel));
    r.send(ctx->outManager);
  }
  // Releasing the group here, before the fit plot is sent, is what keeps that plot outside it.
  if (groupObject) zchecked(omRelease(groupObject));

  if (ctx->plotFit) {
    Request r("FitPlot", withText(327, s->respNameText, s->respNameLength), hostStrMsg(0, 326), "Vorn.Durafit.Graphics.FitPlot", data);
    r.dyn("_XLABEL", attrString(0, s->xLabel));
    r.dyn("_DEPNAME", attrString(0, s->respName));
    r.dyn("_DEPLABEL", attrString(0, s->respLabel));
    r.dyn("_SHORTYLABEL", attrString(0, s->shortRespLabel));
    r.dyn("_SHORTXLABEL", attrString(0, s->shortXLabel));
    r.dyn("_HASCONFIDENCELIMITS", attrInt(0, ctx->plotLimits));
    // The confidence level is given in percent: an alpha of 0.05 becomes 100 * (1 - 0.05) = 95.
    r.dyn("CONFLIMITS", attrString(0, hostStrMsgArgs(724, 328, {msgDouble(100.0 * (1.0 - ctx->alpha))})));
    r.send(ctx->outManager);
  }
}
