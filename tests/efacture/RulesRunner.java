import java.io.*;
import java.nio.charset.StandardCharsets;
import java.util.*;
import javax.xml.transform.stream.StreamSource;
import net.sf.saxon.s9api.*;

/**
 * Runs the official e-invoice rule sets (Schematron compiled to XSLT) over CII files, compiling
 * each stylesheet once. Reads one file path a line on stdin; writes one JSON line per file:
 * {"file": PATH, "failed": [{"set": NAME, "id": RULE, "flag": FLAG, "text": TEXT}, ...]}
 * or {"file": PATH, "error": TEXT} when the file cannot be read. Prints "READY" once compiled.
 * Usage: java -cp /usr/share/java/Saxon-HE.jar tests/efacture/RulesRunner.java NAME=STYLESHEET...
 * (Java runs the single source file as it is; a stylesheet compiles in about two seconds, a file
 * then takes a fraction of a second, so one runner serves a whole set of files.)
 */
public class RulesRunner {
  static String json(String s) {
    StringBuilder b = new StringBuilder("\"");
    for (char c : s.toCharArray()) {
      if (c == '"' || c == '\\') b.append('\\').append(c);
      else if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
      else b.append(c);
    }
    return b.append('"').toString();
  }

  public static void main(String[] args) throws Exception {
    Processor processor = new Processor(false);
    XsltCompiler compiler = processor.newXsltCompiler();
    List<String> names = new ArrayList<>();
    List<XsltExecutable> sets = new ArrayList<>();
    for (String arg : args) {
      int eq = arg.indexOf('=');
      names.add(arg.substring(0, eq));
      sets.add(compiler.compile(new StreamSource(new File(arg.substring(eq + 1)))));
    }
    XPathCompiler xpath = processor.newXPathCompiler();
    xpath.declareNamespace("svrl", "http://purl.oclc.org/dsdl/svrl");
    XPathExecutable failedAsserts = xpath.compile("//svrl:failed-assert");
    PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, "UTF-8");
    out.println("READY");
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    for (String path; (path = in.readLine()) != null;) {
      if (path.isEmpty()) continue;
      StringBuilder line = new StringBuilder("{\"file\":" + json(path));
      try {
        XdmNode source = processor.newDocumentBuilder().build(new File(path));
        StringBuilder failed = new StringBuilder();
        for (int i = 0; i < sets.size(); ++i) {
          XdmDestination report = new XdmDestination();
          XsltTransformer t = sets.get(i).load();
          t.setInitialContextNode(source);
          t.setDestination(report);
          t.transform();
          XPathSelector select = failedAsserts.load();
          select.setContextItem(report.getXdmNode());
          for (XdmItem item : select) {
            XdmNode n = (XdmNode) item;
            String id = n.getAttributeValue(new QName("id"));
            String flag = n.getAttributeValue(new QName("flag"));
            String text = n.getStringValue().trim().replaceAll("\\s+", " ");
            if (failed.length() > 0) failed.append(',');
            failed.append("{\"set\":" + json(names.get(i)) + ",\"id\":" + json(id == null ? "" : id) + ",\"flag\":" +
                          json(flag == null ? "fatal" : flag) + ",\"text\":" + json(text) + "}");
          }
        }
        line.append(",\"failed\":[").append(failed).append("]}");
      } catch (SaxonApiException e) {
        line.append(",\"error\":" + json(String.valueOf(e.getMessage())) + "}");
      }
      out.println(line);
    }
  }
}
