// The operator panel: the watched extensions with their calls (a long poll
// that the server holds until a watched account changes), the agent
// groups, the conference rooms, the own do-not-disturb switch and the
// instant messages (a second long poll). Texts are set as text, never as
// markup.
(function () {
  var words = document.getElementById("words").dataset;

  function status(text) {
    document.getElementById("status").textContent = text;
  }

  // GET of an AJAX action; the XML document, or null on any failure. A
  // session that has ended is answered with the login page: the panel goes
  // there too.
  function ajax(query) {
    return fetch("ajax.htm?" + query, { credentials: "same-origin", cache: "no-store" })
      .then(function (r) {
        if (r.redirected && /login\.htm/.test(r.url)) {
          window.location.href = "login.htm";
          return null;
        }
        if (!r.ok) return null;
        return r.text().then(function (t) {
          if (t.indexOf("<ResultSet>") < 0) return null;
          var doc = new DOMParser().parseFromString(t, "text/xml");
          return doc.getElementsByTagName("parsererror").length ? null : doc;
        });
      })
      .catch(function () { return null; });
  }

  function child(node, name) {
    for (var c = node.firstChild; c; c = c.nextSibling)
      if (c.nodeName === name) return c.textContent;
    return "";
  }

  function children(node, name) {
    var out = [];
    for (var c = node.firstChild; c; c = c.nextSibling)
      if (c.nodeName === name) out.push(c);
    return out;
  }

  function cell(row, text, cls) {
    var td = document.createElement("td");
    td.textContent = text;
    if (cls) td.className = cls;
    row.appendChild(td);
    return td;
  }

  // Removes the rows below the head row of a table.
  function clear(table) {
    while (table.rows.length > 1) table.deleteRow(1);
  }

  function show_extensions(doc) {
    var set = doc.documentElement;
    document.getElementById("own_messages").textContent = child(set, "Me");
    var table = document.getElementById("panel");
    clear(table);
    children(set, "Ex").forEach(function (ex) {
      var name = child(ex, "Account");
      var row = table.insertRow(-1);
      row.id = "ex_" + name;
      row.className = child(ex, "DND") === "true" ? "dnd" : "";
      cell(row, name, "name");
      var shown = child(ex, "D") || child(ex, "F");
      cell(row, shown, "display");
      cell(row, child(ex, "DND") === "true" ? "\u2714" : "", "dnd");
      cell(row, child(ex, "VM"), "vm");
      var calls = cell(row, "", "calls");
      var list = children(ex, "Calls");
      var legs = list.length ? children(list[0], "Call") : [];
      if (!legs.length) calls.textContent = words.idle;
      legs.forEach(function (call) {
        var span = document.createElement("span");
        span.className = "call";
        span.dataset.id = child(call, "Id");
        span.dataset.state = child(call, "State");
        span.dataset.to = child(call, "To");
        span.textContent = child(call, "To") + " (" + child(call, "State") + ")";
        calls.appendChild(span);
      });
    });
  }

  function show_queues(doc) {
    var table = document.getElementById("queues");
    clear(table);
    children(doc.documentElement, "Acd").forEach(function (acd) {
      var row = table.insertRow(-1);
      cell(row, child(acd, "N"));
      cell(row, child(acd, "agents"));
    });
  }

  function show_conferences(doc) {
    var table = document.getElementById("conferences");
    clear(table);
    children(doc.documentElement, "Conf").forEach(function (conf) {
      var row = table.insertRow(-1);
      cell(row, child(conf, "N"));
      cell(row, child(conf, "D"));
      cell(row, child(conf, "T"));
    });
  }

  function later(ms) {
    return new Promise(function (done) { setTimeout(done, ms); });
  }

  // The panel's long poll: each request carries the token of the previous
  // reply. A failed or empty answer waits a little before the next try, so
  // that a lost server is not asked in a tight loop.
  var token = "";
  function poll_calls() {
    ajax("action=paccalls&token=" + encodeURIComponent(token)).then(function (doc) {
      var next = doc ? child(doc.documentElement, "Token") : "";
      if (!doc || next === "") {
        status(words.lost);
        return later(5000);
      }
      status("");
      token = next;
      show_extensions(doc);
    }).then(poll_calls);
  }

  function poll_messages() {
    ajax("action=wait_for_im").then(function (doc) {
      if (!doc) return later(5000);
      var text = child(doc.documentElement, "IM");
      if (text) document.getElementById("message").textContent = text;
    }).then(poll_messages);
  }

  function refresh_extensions() {
    return ajax("action=pacusers").then(function (doc) {
      if (doc) show_extensions(doc);
    });
  }

  document.getElementById("toggle_dnd").addEventListener("click", function () {
    ajax("action=pacdnd").then(refresh_extensions);
  });

  // AJAX requests do not keep the session alive; a small file request each
  // minute does, so that an open panel stays logged in.
  setInterval(function () {
    fetch("style.css", { credentials: "same-origin", cache: "no-store" })
      .catch(function () {});
  }, 60000);

  refresh_extensions();
  ajax("action=pacqueue").then(function (doc) { if (doc) show_queues(doc); });
  ajax("action=pacconf").then(function (doc) { if (doc) show_conferences(doc); });
  poll_calls();
  poll_messages();
})();
