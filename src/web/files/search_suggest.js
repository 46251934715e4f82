// Suggestions while a field is typed in: every input with a data-suggest
// attribute (the kind: extension, adrbook, speed, ...) asks ajax.htm and
// lists the answers below the next element with the class "suggestions".
// The list is built from text nodes only.
(function () {
  function texts(item) {
    var out = [];
    for (var i = 0; i < item.childNodes.length; i++) {
      var t = item.childNodes[i].textContent;
      if (t) out.push(t);
    }
    return out;
  }
  function show(list, input, xml) {
    while (list.firstChild) list.removeChild(list.firstChild);
    if (!xml) return;
    var items = xml.getElementsByTagName("L");
    for (var i = 0; i < items.length; i++) {
      var parts = texts(items[i]);
      var li = document.createElement("li");
      li.appendChild(document.createTextNode(parts.join(" ")));
      li.setAttribute("data-value", parts.length ? parts[0] : "");
      li.addEventListener("click", function () {
        input.value = this.getAttribute("data-value");
        while (list.firstChild) list.removeChild(list.firstChild);
      });
      list.appendChild(li);
    }
  }
  function attach(input) {
    var list = input.form ? input.form.querySelector(".suggestions") : null;
    if (!list) return;
    var kind = input.getAttribute("data-suggest");
    input.addEventListener("input", function () {
      if (input.value === "") {
        show(list, input, null);
        return;
      }
      var r = new XMLHttpRequest();
      r.open("GET", "ajax.htm?action=search_suggest&" +
                 encodeURIComponent(kind) + "=" +
                 encodeURIComponent(input.value));
      r.onload = function () {
        if (r.status === 200) show(list, input, r.responseXML);
      };
      r.send();
    });
  }
  var inputs = document.querySelectorAll("input[data-suggest]");
  for (var i = 0; i < inputs.length; i++) attach(inputs[i]);
})();
